#pragma once
// Session documents waiting for the games API: one file each in "outbox/" of the data
// directory, named so that the oldest sorts first, capped in count and bytes (the oldest go
// first) so the disk never fills.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class SessionOutbox {
  public:
    /// One waiting document.
    struct Entry {
        std::string path;
        std::string body;
    };

    /// The outbox under `dataDir` (made on first write).
    SessionOutbox(std::string dataDir, size_t maxDocuments, size_t maxBytes);
    /// Keeps `body` as the newest document, dropping the oldest beyond the caps.
    bool Add(const std::string& body);
    /// The oldest waiting document.
    std::optional<Entry> Oldest() const;
    /// Forgets a delivered document.
    void Remove(const std::string& path);
    /// Waiting documents, oldest first.
    std::vector<std::string> Paths() const;
    size_t Count() const { return Paths().size(); }
    size_t Bytes() const;
    const std::string& dir() const { return _dir; }

  private:
    void Trim();
    std::string _dir;
    size_t _maxDocuments, _maxBytes;
};

}  // namespace orlune
