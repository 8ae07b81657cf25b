/*
 * Keeps session documents on disk, one .json file each, and hands them back from the front of the
 * sorted file list. Add writes a document, then Trim drops files from the front of that list while
 * either cap is exceeded. A reader calls Oldest and passes the entry's path to Remove when done
 * with it. Nothing is cached: Paths lists the directory afresh on each call, and Add, Bytes, Trim
 * and Oldest build on it.
 */
#include "services/session_outbox.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/log/log.h"

namespace fs = std::filesystem;

namespace orlune {

SessionOutbox::SessionOutbox(std::string dataDir, size_t maxDocuments, size_t maxBytes)
    : _dir(std::move(dataDir) + "/outbox"), _maxDocuments(maxDocuments), _maxBytes(maxBytes) {}

std::vector<std::string> SessionOutbox::Paths() const {
    std::vector<std::string> out;
    std::error_code ec;
    // A directory not yet made sets ec and ends the loop at once, so an outbox never written to
    // reads as empty.
    for (fs::directory_iterator it(_dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

size_t SessionOutbox::Bytes() const {
    size_t total = 0;
    std::error_code ec;
    for (const std::string& p : Paths()) {
        // A failed file_size returns the largest possible value, so a file that vanished since the
        // listing must stay out of the sum.
        auto n = fs::file_size(p, ec);
        if (!ec) total += n;
    }
    return total;
}

bool SessionOutbox::Add(const std::string& body) {
    if (body.size() > _maxBytes) {
        engine::log::Warn("[Orlune] session document of {} bytes dropped: above the outbox cap",
                          body.size());
        return false;
    }
    std::error_code ec;
    fs::create_directories(_dir, ec);
    // Names sort by age: wall-clock microseconds, then a counter for the same instant.
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::vector<std::string> existing = Paths();
    std::string name;
    for (int n = 0;; ++n) {
        name = fmt::format("{}/{:020d}-{:04d}.json", _dir, us, n);
        if (!existing.empty() && name <= existing.back()) {
            // The clock went back: stay after the newest waiting document.
            std::string last = fs::path(existing.back()).stem().string();
            name = fmt::format("{}/{}-{:04d}.json", _dir, last, n);
        }
        if (!fs::exists(name, ec)) break;
    }
    // The .part extension hides a half-written file from Paths; the inner scope closes the stream
    // before the rename.
    const std::string tmp = name + ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!(f << body)) {
            engine::log::Error("[Orlune] cannot write the session outbox in {}", _dir);
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, name, ec);
    if (ec) {
        engine::log::Error("[Orlune] cannot write the session outbox in {}", _dir);
        return false;
    }
    Trim();
    return true;
}

void SessionOutbox::Trim() {
    std::vector<std::string> paths = Paths();
    size_t bytes = Bytes();
    std::error_code ec;
    size_t i = 0;
    // With a cap of 3 documents and 5 files, two are dropped and i stops at 2. With sizes 40, 50
    // and 30 under a byte cap of 100, dropping the 40 leaves 80 and ends the loop.
    while (i < paths.size() && (paths.size() - i > _maxDocuments || bytes > _maxBytes)) {
        auto n = fs::file_size(paths[i], ec);
        // Clamped because bytes is unsigned and a file may have changed size since the sum was
        // taken.
        if (!ec) bytes -= std::min<size_t>(bytes, n);
        fs::remove(paths[i], ec);
        engine::log::Warn("[Orlune] session outbox full: oldest document dropped");
        ++i;
    }
}

std::optional<SessionOutbox::Entry> SessionOutbox::Oldest() const {
    for (const std::string& p : Paths()) {
        std::ifstream f(p, std::ios::binary);
        // A file that cannot be opened is passed over, so it does not hold up the ones after it.
        if (!f) continue;
        std::ostringstream ss;
        ss << f.rdbuf();
        return Entry{p, ss.str()};
    }
    return std::nullopt;
}

void SessionOutbox::Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace orlune
