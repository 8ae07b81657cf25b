#pragma once
// Preference store: typed values under string keys, read from memory, written to
// `<dir>/prefs.db` (SQLite) in one transaction at the end of each frame that changed something.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Scene;

/// A stored value: an integer (64-bit in the file, 32-bit in the API), a float or a string.
using PrefValue = std::variant<std::int64_t, float, std::string>;

/// Something about the store the player should be told.
enum class PrefsNotice {
    DamagedFileSetAside,  ///< the saved file was unreadable: it was moved away, play starts afresh
    CannotSave,           ///< changes stay in memory only (read-only or full storage)
};

/// The preference store; main thread only. Save() on pause and quit is the app's call.
class Prefs {
  public:
    /// The store shared by the whole application; `Open` it once at start-up.
    static Prefs& Get();

    /// A store with no file until `Open`.
    Prefs();
    /// Commits pending changes, then closes the file.
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    /// Opens or creates `dir/prefs.db` and loads it; closes any file opened before. A damaged
    /// file is set aside and replaced by an empty one. Returns `healthy()`.
    bool Open(const std::string& dir);
    /// Loads `dir/prefs.db` without writing anything: no folder, file or log is made, and
    /// nothing is kept open (`--print-prefs`). An absent or unreadable file gives an empty store.
    void LoadCopy(const std::string& dir);
    /// Commits pending changes and closes the file; the store keeps working from memory.
    void Close();

    /// The integer under `key`; `def` when absent, of another type or outside 32 bits.
    int GetInt(std::string_view key, int def = 0) const;
    /// The float under `key`; `def` when absent or of another type.
    float GetFloat(std::string_view key, float def = 0.0f) const;
    /// The string under `key`; `def` when absent or of another type.
    std::string GetString(std::string_view key, std::string_view def = {}) const;
    /// Writes an integer, replacing whatever the key held.
    void SetInt(std::string_view key, int value);
    /// Writes a float; NaN and infinities are refused with a warning and the old value stays.
    void SetFloat(std::string_view key, float value);
    /// Writes a string, replacing whatever the key held.
    void SetString(std::string_view key, std::string_view value);
    /// Whether the key holds a value of any type.
    bool HasKey(std::string_view key) const;
    /// The value under `key` whatever its type (recovering a value stored with the wrong one).
    std::optional<PrefValue> GetValue(std::string_view key) const;
    /// Removes one key.
    void DeleteKey(std::string_view key);
    /// Removes every key.
    void DeleteAll();

    /// Every key, sorted.
    std::vector<std::string> Keys() const;
    /// Every (key, value), sorted by key (`--print-prefs`).
    std::vector<std::pair<std::string, PrefValue>> Dump() const;
    /// `Dump()` as one JSON object, key to value.
    std::string DumpJson() const;

    /// Writes pending changes in one transaction; does nothing when nothing changed.
    void CommitFrame();
    /// Writes pending changes now and syncs them to disk (pause, quit, ForceSave); returns
    /// whether everything is saved.
    bool Save();
    /// Runs `CommitFrame` at the end of each of the scene's frames; returns the hook id. The
    /// hook does nothing once this store is destroyed.
    int InstallFrameCommit(Scene& scene);

    /// True while changes reach the file; false when they are kept in memory only.
    bool healthy() const { return healthy_; }
    /// Notices raised since the last call, oldest first; each kind is raised at most once in
    /// the store's life, however often the trouble comes back.
    std::vector<PrefsNotice> TakeNotices();
    /// Path of the file in use (empty before `Open`).
    const std::string& path() const { return path_; }
    /// Write transactions committed to the file so far (tests, benchmarks).
    std::uint64_t commits() const { return commits_; }

  private:
    struct Entry {
        PrefValue value;
        bool present = true;  // false: deleted, waiting for the commit to erase its row
        bool dirty = false;
    };
    using Map = std::map<std::string, Entry, std::less<>>;
    struct Db;
    enum class Outcome { Ok, Damaged, Unavailable };

    using Rows = std::vector<std::pair<std::string, PrefValue>>;

    const PrefValue* Find(std::string_view key) const;
    Entry& Touch(std::string_view key);
    void MarkDirty(Map::iterator it);
    bool Flush(bool urgent);
    bool Write(std::string& error);
    void Fail(const std::string& error);
    void Recovered();
    void Raise(PrefsNotice n);
    Outcome Connect();
    Outcome OpenFile(Rows& rows, std::string& error);
    bool SetAside(const std::string& reason, std::string& error, std::string& aside);
    static int Salvage(const std::string& file, Rows& rows);
    void Merge(Rows& rows);
    void LoadReadOnly();

    Map entries_;
    std::vector<Map::iterator> dirty_;
    bool wipe_ = false;
    std::unique_ptr<Db> db_;
    std::string path_;
    bool loaded_ = false;  // memory holds everything the file held
    bool healthy_ = false;
    bool reported_ = false;  // the current storage failure has been logged
    int logPages_ = 0;       // pages in the write-ahead log not yet checkpointed
    std::chrono::steady_clock::time_point retryAt_{};
    std::uint64_t commits_ = 0;
    std::vector<PrefsNotice> notices_;
    unsigned noticesRaised_ = 0;                   // bit per PrefsNotice
    std::unordered_set<std::string> refusedKeys_;  // keys already warned about a non-finite float
    std::shared_ptr<Prefs*> self_;                 // cleared on destruction; read by frame hooks
};

}  // namespace engine
