/*
 * Finds, loads and caches assets by type and by path without extension. Each type registers its
 * extensions and a loader; Load looks in the cache, tries the extensions under the root, runs the
 * loader and keeps the result. Loaders get their bytes through ReadFile, which goes through SDL so
 * that packed Android assets work as well as plain folders. The cache shares ownership of what it
 * holds, so an asset stays loaded until ReleaseUnused finds that nobody else uses it or the root
 * changes.
 */
#include "platform/assets/asset_db.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>

#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"

namespace engine {

namespace fs = std::filesystem;

// Built on the first call, so static initialisers in other source files can register their types
// in whatever order they run.
AssetDb& AssetDb::Get() {
    static AssetDb db;
    return db;
}

// The loaders capture this, so they use the object directly; calling Get() in here would re-enter
// the initialisation of its own static.
AssetDb::AssetDb() {
    RegisterType<TextAsset>({".json", ".txt"}, [this](const std::string& file, const std::string&) {
        auto text = ReadFile(file);
        if (!text) return std::shared_ptr<TextAsset>();
        auto a = std::make_shared<TextAsset>();
        a->text = std::move(*text);
        return a;
    });
    RegisterType<TemplateAsset>({".json"}, [this](const std::string& file, const std::string&) {
        auto text = ReadFile(file);
        if (!text) return std::shared_ptr<TemplateAsset>();
        auto a = std::make_shared<TemplateAsset>();
        auto parsed = json::Parse(*text, a->error);
        // A valid document that is not an object is turned into an error here, so it shares the
        // path below. The template is still returned, with an empty root and the reason in error.
        if (parsed && !parsed->is_object()) a->error = "not a JSON object";
        if (a->error.empty()) {
            a->root = std::move(*parsed);
        } else {
            log::Error("{}: {}; the template is empty", file, a->error);
            a->root = Json::object();
        }
        return a;
    });
}

void AssetDb::SetRoot(std::string root) {
    // Cached paths are relative to the root, so entries from the old one would be wrong answers.
    // Assets still held elsewhere live on, but a new load gives a new object.
    root_ = std::move(root);
    cache_.clear();
}

namespace {
// Only regular files are read: opening a FIFO waits for a writer for ever and a device
// (/dev/zero behind a link) never ends. Where the file system cannot tell (assets inside an
// APK), SDL's file layer decides.
bool RegularOrUnknown(const std::string& full, std::string_view rel) {
    std::error_code ec;
    const fs::file_status st = fs::status(full, ec);
    // A missing file also counts as unknown and passes, leaving the open that follows to fail.
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return true;
    log::Error("{}: not a regular file; it is not read", rel);
    return false;
}
}  // namespace

std::optional<std::string> AssetDb::ReadFile(std::string_view rel) const {
    std::string full = root_ + "/" + std::string(rel);
    if (!RegularOrUnknown(full, rel)) return std::nullopt;
    SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
    if (!rw) return std::nullopt;
    std::string out;
    // The size can be negative when SDL cannot tell it; such files, and those reporting 0, are
    // read in chunks below.
    const Sint64 size = SDL_RWsize(rw);
    bool tooLarge = size > static_cast<Sint64>(kMaxFileBytes);
    if (size > 0 && !tooLarge) {
        out.resize(static_cast<size_t>(size));
        size_t got = SDL_RWread(rw, out.data(), 1, out.size());
        // Trims the string to what really arrived if the read came up short.
        out.resize(got);
    } else if (!tooLarge) {
        char buf[4096];
        size_t n;
        while (!tooLarge && (n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) {
            out.append(buf, n);
            // Checked after each chunk, so a stream of unknown length stops at most one buffer
            // past the limit.
            tooLarge = out.size() > kMaxFileBytes;
        }
    }
    SDL_RWclose(rw);
    if (tooLarge) {
        log::Error("{}: larger than the {} MB an asset file may hold; it is not read", rel,
                   kMaxFileBytes >> 20);
        return std::nullopt;
    }
    return out;
}

namespace {
// Compares whole parts between slashes: "Maps/../x" is refused, while "Maps/a..b" passes because
// ".." is only part of a name.
bool SafePath(std::string_view p) {
    // Paths come from content and stored data: keep them inside the assets root.
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        std::string_view part = p.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}
}  // namespace

std::optional<std::string> AssetDb::FindFile(const TypeEntry& t, std::string_view path) const {
    if (!SafePath(path)) return std::nullopt;
    // The first extension that opens wins. For a text asset, "Maps/Map7" tries Map7.json before
    // Map7.txt.
    for (const std::string& ext : t.extensions) {
        std::string rel = std::string(path) + ext;
        std::string full = root_ + "/" + rel;
        if (!RegularOrUnknown(full, rel)) continue;
        // Opening the file is the existence test, as it also works where the file system cannot
        // see packed assets.
        SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
        if (rw) {
            SDL_RWclose(rw);
            return rel;
        }
    }
    return std::nullopt;
}

std::shared_ptr<Asset> AssetDb::Load(std::type_index type, std::string_view path) {
    // The type is part of the key, so one .json file can be cached both as a text and as a
    // template.
    auto key = std::make_pair(type, std::string(path));
    auto hit = cache_.find(key);
    if (hit != cache_.end()) return hit->second;
    auto t = types_.find(type);
    if (t == types_.end()) {
        log::Error("asset type of {} is not registered", path);
        return nullptr;
    }
    auto file = FindFile(t->second, path);
    if (!file) return nullptr;
    // A loader may call Load again for assets it depends on, as controllers do for clip files, so
    // the cache can change during this call.
    std::shared_ptr<Asset> a = t->second.load(*file, std::string(path));
    if (!a) return nullptr;
    // Set after the loader returns, which is why the loader receives the path as an argument.
    a->path = std::string(path);
    cache_.emplace(std::move(key), a);
    return a;
}

bool AssetDb::Exists(std::type_index type, std::string_view path) {
    auto t = types_.find(type);
    return t != types_.end() && FindFile(t->second, path).has_value();
}

std::vector<std::string> AssetDb::ListAssets(std::type_index type, std::string_view folder) {
    std::vector<std::string> out;
    auto t = types_.find(type);
    // An empty folder means the whole root and needs its own test, since SafePath refuses empty
    // paths.
    if (t == types_.end() || (!folder.empty() && !SafePath(folder))) return out;
    auto add = [&](const std::string& rel) {
        for (const std::string& ext : t->second.extensions) {
            // The strict size test skips files named only by an extension.
            // "Anims/Walker.controller.json" is listed as "Anims/Walker" for controllers but as
            // "Anims/Walker.controller" for texts.
            if (rel.size() > ext.size() &&
                rel.compare(rel.size() - ext.size(), ext.size(), ext) == 0) {
                out.push_back(rel.substr(0, rel.size() - ext.size()));
                break;
            }
        }
    };
    fs::path base = fs::path(root_) / std::string(folder);
    std::error_code ec;
    if (fs::is_directory(base, ec)) {
        for (auto it = fs::recursive_directory_iterator(base, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            // Relative to the root, not the folder, and with forward slashes, so each result can
            // be passed to Load.
            add(fs::relative(it->path(), root_, ec).generic_string());
        }
    } else if (auto index = ReadFile(kIndexFile)) {
        // No folder to walk (assets packed in an APK): the build's list of files.
        std::string prefix = folder.empty() ? "" : std::string(folder) + "/";
        size_t start = 0;
        while (start < index->size()) {
            size_t end = index->find('\n', start);
            if (end == std::string::npos) end = index->size();
            std::string rel = index->substr(start, end - start);
            start = end + 1;
            // Accepts an index written with Windows line endings.
            if (!rel.empty() && rel.back() == '\r') rel.pop_back();
            if (rel.compare(0, prefix.size(), prefix) == 0 && SafePath(rel)) add(rel);
        }
    }
    // The same path can appear under two extensions, such as a.json and a.txt; unique removes only
    // neighbours, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int AssetDb::ReleaseUnused() {
    int n = 0;
    // Releasing one asset can free the last hold on another: repeat until stable.
    for (bool again = true; again;) {
        again = false;
        for (auto it = cache_.begin(); it != cache_.end();) {
            // A count of 1 means only the cache holds the asset. Raw pointers do not count, so
            // their users must also keep a shared_ptr. A clip set visited before its controller is
            // freed goes in the next pass.
            if (it->second.use_count() == 1) {
                it = cache_.erase(it);
                ++n;
                again = true;
            } else {
                ++it;
            }
        }
    }
    return n;
}

int AssetDb::ProcessRelease() {
    // Lets a release be requested at one moment and carried out at another; each request is served
    // once.
    if (!releaseRequested_) return 0;
    releaseRequested_ = false;
    return ReleaseUnused();
}

std::shared_ptr<Asset> LoadAssetOfType(std::type_index type, std::string_view path) {
    return AssetDb::Get().Load(type, path);
}

}  // namespace engine
