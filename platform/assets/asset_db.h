#pragma once
// Asset database: paths as the game names them ("Maps/Map7"), resolved under the assets
// root and read through SDL's file layer (so packaged assets work on Android).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/assets/asset.h"

namespace engine {

/// A text file ("I18n/EN", "NovraConfigData").
class TextAsset : public Asset {
  public:
    std::string text;
};

class AssetDb {
  public:
    using Loader =
        std::function<std::shared_ptr<Asset>(const std::string& file, const std::string& path)>;

    static AssetDb& Get();

    void SetRoot(std::string root);
    const std::string& root() const { return root_; }

    /// Registers how assets of type T are found (file extensions, in preference order) and read.
    template <class T>
    void RegisterType(
        std::vector<std::string> extensions,
        std::function<std::shared_ptr<T>(const std::string& file, const std::string& path)> load) {
        types_[typeid(T)] = {
            std::move(extensions),
            [load](const std::string& f, const std::string& p) -> std::shared_ptr<Asset> {
                return load(f, p);
            }};
    }

    /// Cached load by path; null when missing or unreadable (the caller reports it).
    std::shared_ptr<Asset> Load(std::type_index type, std::string_view path);
    template <class T>
    std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(Load(typeid(T), path));
    }
    /// Every asset of type T inside `folder` and its subfolders, sorted by path.
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAll(std::string_view folder) {
        std::vector<std::shared_ptr<T>> out;
        for (const std::string& p : ListAssets(typeid(T), folder))
            if (auto a = Load<T>(p)) out.push_back(a);
        return out;
    }
    /// Asset paths (without extension) of type `type` under `folder`, sorted. Walks the
    /// folder; where there is none to walk (an APK), reads the build's list `kIndexFile`.
    std::vector<std::string> ListAssets(std::type_index type, std::string_view folder);
    /// The build's list of every asset file (one path a line, relative to the root).
    static constexpr const char* kIndexFile = "asset_index.txt";
    bool Exists(std::type_index type, std::string_view path);

    /// Reads a file below the root (path with extension) through SDL's file layer; nothing,
    /// with a logged error, for what is not a regular file or is larger than kMaxFileBytes.
    std::optional<std::string> ReadFile(std::string_view relativeFile) const;
    /// No authored asset comes near this; a larger file is refused rather than read.
    static constexpr size_t kMaxFileBytes = size_t{32} << 20;

    /// Asks for a release of unreferenced assets; requests merge to one per frame.
    void RequestRelease() { releaseRequested_ = true; }
    /// Runs a requested release (end of frame); returns the number of assets released.
    int ProcessRelease();
    /// Drops every cached asset that nothing else holds.
    int ReleaseUnused();
    size_t CachedCount() const { return cache_.size(); }
    /// Forgets every cached asset and registration-independent state (tests).
    void ClearCache() { cache_.clear(); }

  private:
    AssetDb();
    struct TypeEntry {
        std::vector<std::string> extensions;
        Loader load;
    };
    std::optional<std::string> FindFile(const TypeEntry& t, std::string_view path) const;

    std::string root_ = "assets";
    std::map<std::type_index, TypeEntry> types_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> cache_;
    bool releaseRequested_ = false;
};

}  // namespace engine
