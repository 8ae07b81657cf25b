#include "platform/prefs/prefs.h"

#include <sqlite3.h>

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/scene/scene.h"

// Durability: the file uses a write-ahead log with synchronous=NORMAL. A frame commit appends
// to the log without an fsync; the written pages are in the OS's hands at once, so a crash or
// kill of the process (how a phone game usually ends) loses nothing committed, and the file is
// never left half-written. Only an OS crash or power loss can drop the last commits, and even
// then the file stays consistent. synchronous=FULL would put an fsync in every frame that
// changes a value, a stall the player would feel.
//
// Syncing happens in checkpoints (copying the log into the file), which fsync both. SQLite's
// automatic checkpoint would run inside whichever frame crosses its threshold, a hitch of
// several milliseconds, so it is off: Save() (pause, quit, ForceSave) checkpoints, which also
// makes what it saved survive power loss, and a frame checkpoints only when a game that writes
// all the time has let the log grow past kMaxLogPages.

namespace engine {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFileName = "prefs.db";
constexpr auto kRetryDelay = std::chrono::seconds(1);
constexpr int kFrameBusyMs = 0;   // a frame never waits for another writer: it retries later
constexpr int kSaveBusyMs = 250;  // pause, quit and open may wait a little
constexpr int kMaxLogPages = 1000;

// The value column has no declared type, so SQLite keeps the storage class it is given:
// INTEGER, REAL or TEXT is the value's type.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT key, value FROM prefs";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET "
    "value = excluded.value";
constexpr const char* kErase = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kWipe = "DELETE FROM prefs";

using Rows = std::vector<std::pair<std::string, PrefValue>>;

bool IsDamage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Runs a statement to the end; `first` gets the first column of the first row.
int Exec(sqlite3* c, const char* sql, std::string& error, std::string* first = nullptr) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            if (first && first->empty()) {
                const unsigned char* t = sqlite3_column_text(s, 0);
                *first = t ? reinterpret_cast<const char*>(t) : "";
            }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(c);
    sqlite3_finalize(s);
    return rc;
}

// Reads every row; rows of a type the store does not know are counted in `skipped`. Rows read
// before an error stay in `rows`.
int ReadRows(sqlite3* c, Rows& rows, int& skipped, std::string& error, const char* sql = kSelect) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c, sql, -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        switch (sqlite3_column_type(s, 1)) {
            case SQLITE_INTEGER:
                rows.emplace_back(std::move(key), sqlite3_column_int64(s, 1));
                break;
            case SQLITE_FLOAT: {
                auto f = static_cast<float>(sqlite3_column_double(s, 1));
                if (std::isfinite(f))
                    rows.emplace_back(std::move(key), f);
                else
                    ++skipped;
                break;
            }
            case SQLITE_TEXT: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                rows.emplace_back(std::move(key),
                                  std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, 1))));
                break;
            }
            default:
                ++skipped;
        }
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) error = sqlite3_errmsg(c);
    sqlite3_finalize(s);
    return rc;
}

// The double that prints as the float's shortest text (0.1, not 0.10000000149011612).
double ShortestDouble(float f) {
    const std::string text = fmt::format("{}", f);
    double d = f;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string UriPath(const std::string& path) {
    std::string out;
    for (char ch : path) {
        if (ch == '%')
            out += "%25";
        else if (ch == '?')
            out += "%3f";
        else if (ch == '#')
            out += "%23";
        else
            out += ch;
    }
    return out;
}
}  // namespace

struct Prefs::Db {
    sqlite3* conn = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* wipe = nullptr;

    ~Db() {
        for (sqlite3_stmt* s : {begin, commit, rollback, upsert, erase, wipe})
            sqlite3_finalize(s);
        sqlite3_close_v2(conn);
    }
    int Prepare(const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
    }
    int Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
};

Prefs& Prefs::Get() {
    // Never destroyed: the app saves on quit, and no destructor runs after the log is gone.
    static Prefs* p = new Prefs;
    return *p;
}

Prefs::Prefs() : self_(std::make_shared<Prefs*>(this)) {}

Prefs::~Prefs() {
    *self_ = nullptr;
    Close();
}

bool Prefs::Open(const std::string& dir) {
    Close();
    entries_.clear();
    dirty_.clear();
    wipe_ = false;
    loaded_ = false;
    reported_ = false;
    logPages_ = 0;
    retryAt_ = {};
    path_ = (fs::path(dir) / kFileName).string();
    if (Connect() == Outcome::Unavailable) LoadReadOnly();
    return healthy_;
}

void Prefs::LoadCopy(const std::string& dir) {
    Close();
    entries_.clear();
    dirty_.clear();
    wipe_ = false;
    path_ = (fs::path(dir) / kFileName).string();
    std::error_code ec;
    if (fs::is_regular_file(path_, ec)) LoadReadOnly();
    path_.clear();
}

void Prefs::Close() {
    if (!path_.empty()) Flush(true);
    db_.reset();
    path_.clear();
    healthy_ = false;
}

// ---- values --------------------------------------------------------------------------------

const PrefValue* Prefs::Find(std::string_view key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.present ? &it->second.value : nullptr;
}

Prefs::Entry& Prefs::Touch(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::string(key), Entry{}).first;
    it->second.present = true;
    MarkDirty(it);
    return it->second;
}

void Prefs::MarkDirty(Map::iterator it) {
    if (it->second.dirty) return;
    it->second.dirty = true;
    dirty_.push_back(it);
}

int Prefs::GetInt(std::string_view key, int def) const {
    const PrefValue* v = Find(key);
    const auto* i = v ? std::get_if<std::int64_t>(v) : nullptr;
    return i && *i >= INT_MIN && *i <= INT_MAX ? static_cast<int>(*i) : def;
}

float Prefs::GetFloat(std::string_view key, float def) const {
    const PrefValue* v = Find(key);
    const auto* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : def;
}

std::string Prefs::GetString(std::string_view key, std::string_view def) const {
    const PrefValue* v = Find(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(def);
}

void Prefs::SetInt(std::string_view key, int value) {
    const PrefValue* v = Find(key);
    const auto* i = v ? std::get_if<std::int64_t>(v) : nullptr;
    if (i && *i == value) return;
    Touch(key).value = std::int64_t{value};
}

void Prefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        // Once per key: a bad value written every frame must not flood the log.
        if (refusedKeys_.emplace(key).second)
            log::Warn("preference {}: refused non-finite value {}; the old value stays", key,
                      value);
        return;
    }
    const PrefValue* v = Find(key);
    const auto* f = v ? std::get_if<float>(v) : nullptr;
    // Bitwise, so that writing -0 over 0 is a change.
    if (f && std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(value)) return;
    Touch(key).value = value;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    const PrefValue* v = Find(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    if (s && *s == value) return;
    Entry& e = Touch(key);
    if (auto* old = std::get_if<std::string>(&e.value))
        old->assign(value);
    else
        e.value = std::string(value);
}

bool Prefs::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

std::optional<PrefValue> Prefs::GetValue(std::string_view key) const {
    const PrefValue* v = Find(key);
    return v ? std::optional<PrefValue>(*v) : std::nullopt;
}

void Prefs::DeleteKey(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        // Until the file has been read, the key may be there: record the deletion anyway.
        if (loaded_) return;
        it = entries_.emplace(std::string(key), Entry{}).first;
    } else if (!it->second.present) {
        return;
    }
    it->second.present = false;
    MarkDirty(it);
}

void Prefs::DeleteAll() {
    entries_.clear();
    dirty_.clear();
    wipe_ = true;
}

std::vector<std::string> Prefs::Keys() const {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries_)
        if (e.present) out.push_back(k);
    return out;
}

std::vector<std::pair<std::string, PrefValue>> Prefs::Dump() const {
    std::vector<std::pair<std::string, PrefValue>> out;
    for (const auto& [k, e] : entries_)
        if (e.present) out.emplace_back(k, e.value);
    return out;
}

std::string Prefs::DumpJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : Dump()) {
        if (const auto* i = std::get_if<std::int64_t>(&v))
            j[k] = *i;
        else if (const auto* f = std::get_if<float>(&v))
            j[k] = ShortestDouble(*f);
        else
            j[k] = std::get<std::string>(v);
    }
    // Stored strings may hold any bytes; invalid UTF-8 is replaced rather than thrown on.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- writing -------------------------------------------------------------------------------

void Prefs::CommitFrame() {
    if (!wipe_ && dirty_.empty()) return;
    Flush(false);
}

bool Prefs::Save() {
    return Flush(true);
}

int Prefs::InstallFrameCommit(Scene& scene) {
    return scene.AddPhaseHook(Phase::EndOfFrame, [self = self_] {
        if (Prefs* p = *self) p->CommitFrame();
    });
}

bool Prefs::Flush(bool urgent) {
    if (path_.empty()) return false;
    if (!healthy_) {
        if (!urgent && std::chrono::steady_clock::now() < retryAt_) return false;
        if (!db_ && Connect() != Outcome::Ok) return false;
    }
    if (wipe_ || !dirty_.empty()) {
        sqlite3_busy_timeout(db_->conn, urgent ? kSaveBusyMs : kFrameBusyMs);
        std::string error;
        if (!Write(error)) {
            Fail(error);
            return false;
        }
    }
    if (logPages_ > 0 && (urgent || logPages_ >= kMaxLogPages)) {
        // Should the checkpoint not finish, the commits are still safe in the log, so this is
        // not a failure.
        if (sqlite3_wal_checkpoint_v2(db_->conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr) == SQLITE_OK)
            logPages_ = 0;
    }
    Recovered();
    return true;
}

bool Prefs::Write(std::string& error) {
    Db& d = *db_;
    int rc = d.Step(d.begin);
    if (rc == SQLITE_OK && wipe_) rc = d.Step(d.wipe);
    for (size_t n = 0; rc == SQLITE_OK && n < dirty_.size(); ++n) {
        const std::string& key = dirty_[n]->first;
        const Entry& e = dirty_[n]->second;
        sqlite3_stmt* s = e.present ? d.upsert : d.erase;
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (e.present) {
            if (const auto* i = std::get_if<std::int64_t>(&e.value))
                sqlite3_bind_int64(s, 2, *i);
            else if (const auto* f = std::get_if<float>(&e.value))
                sqlite3_bind_double(s, 2, *f);
            else {
                const auto& str = std::get<std::string>(e.value);
                sqlite3_bind_text(s, 2, str.data(), static_cast<int>(str.size()), SQLITE_STATIC);
            }
        }
        rc = d.Step(s);
    }
    if (rc == SQLITE_OK) rc = d.Step(d.commit);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(d.conn);
        if (!sqlite3_get_autocommit(d.conn)) d.Step(d.rollback);
        return false;
    }
    for (Map::iterator it : dirty_) {
        if (it->second.present)
            it->second.dirty = false;
        else
            entries_.erase(it);
    }
    dirty_.clear();
    wipe_ = false;
    return true;
}

void Prefs::Fail(const std::string& error) {
    healthy_ = false;
    retryAt_ = std::chrono::steady_clock::now() + kRetryDelay;
    if (reported_) return;
    reported_ = true;
    log::Error("progress cannot be saved: {} ({}); the game goes on from memory", error, path_);
    Raise(PrefsNotice::CannotSave);
}

void Prefs::Raise(PrefsNotice n) {
    const unsigned bit = 1u << static_cast<unsigned>(n);
    if (noticesRaised_ & bit) return;
    noticesRaised_ |= bit;
    notices_.push_back(n);
}

std::vector<PrefsNotice> Prefs::TakeNotices() {
    std::vector<PrefsNotice> out;
    out.swap(notices_);
    return out;
}

void Prefs::Recovered() {
    if (healthy_) return;
    healthy_ = true;
    if (reported_) log::Info("progress is saved again ({})", path_);
    reported_ = false;
}

// ---- opening -------------------------------------------------------------------------------

Prefs::Outcome Prefs::Connect() {
    std::string error;
    Rows rows;
    Outcome o = OpenFile(rows, error);
    Rows salvaged;
    if (o == Outcome::Damaged) {
        std::string why, aside;
        if (SetAside(error, why, aside)) {
            // What can still be read of the damaged file goes into the fresh one.
            const int n = Salvage(aside, salvaged);
            if (n > 0)
                log::Info("preference file {}: {} values could still be read and are kept", aside,
                          n);
            rows.clear();
            o = OpenFile(rows, error);
            // A fresh file that is damaged at once is not worth another round.
            if (o == Outcome::Damaged) o = Outcome::Unavailable;
        } else {
            error = why;
        }
    }
    if (o != Outcome::Ok) {
        Fail(error);
        Merge(salvaged);
        return o;
    }
    Merge(rows);
    for (auto& [k, v] : salvaged) {
        if (entries_.find(k) != entries_.end()) continue;
        MarkDirty(entries_.emplace(std::move(k), Entry{std::move(v)}).first);
    }
    loaded_ = true;
    Recovered();
    if (!dirty_.empty()) Flush(true);
    return o;
}

Prefs::Outcome Prefs::OpenFile(Rows& rows, std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::status(path_, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        error = "not a regular file";
        return Outcome::Damaged;
    }

    // A file this open makes but cannot fill (a full disk) would look emptied by damage at the
    // next start: it goes again.
    struct Unmake {
        const std::string& path;
        bool made;
        bool keep = false;
        ~Unmake() {
            std::error_code e;
            if (made && !keep && fs::file_size(path, e) == 0 && !e) fs::remove(path, e);
        }
    } unmake{path_, !fs::exists(st)};

    if (fs::is_regular_file(st) && fs::file_size(path_, ec) == 0 && !ec &&
        !(Exists(path_ + "-wal") && fs::file_size(path_ + "-wal", ec) > 0)) {
        // SQLite would take an empty file for a new store: progress would vanish unnoticed.
        error = "the file is empty";
        return Outcome::Damaged;
    }

    auto db = std::make_unique<Db>();
    int rc = sqlite3_open_v2(path_.c_str(), &db->conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = db->conn ? sqlite3_errmsg(db->conn) : sqlite3_errstr(rc);
        return IsDamage(rc) ? Outcome::Damaged : Outcome::Unavailable;
    }
    sqlite3_busy_timeout(db->conn, kSaveBusyMs);
    // Check before anything writes: a damaged file must be set aside exactly as it was found.
    // Closing would otherwise checkpoint a leftover log into it and delete the log.
    sqlite3_db_config(db->conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string check;
    rc = Exec(db->conn, "PRAGMA quick_check", error, &check);
    if (rc != SQLITE_OK) return IsDamage(rc) ? Outcome::Damaged : Outcome::Unavailable;
    if (check != "ok") {
        error = "integrity check: " + check;
        return Outcome::Damaged;
    }
    // Creating the table is a no-op when one exists; one of another shape (another program's
    // file) then fails to prepare below and is set aside.
    rc = Exec(db->conn, kSchema, error);
    if (rc != SQLITE_OK) return IsDamage(rc) ? Outcome::Damaged : Outcome::Unavailable;
    for (auto [sql, out] : {std::pair{"BEGIN IMMEDIATE", &db->begin},
                            {"COMMIT", &db->commit},
                            {"ROLLBACK", &db->rollback},
                            {kUpsert, &db->upsert},
                            {kErase, &db->erase},
                            {kWipe, &db->wipe}}) {
        rc = db->Prepare(sql, out);
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db->conn);
            return IsDamage(rc) || (rc & 0xff) == SQLITE_ERROR ? Outcome::Damaged
                                                               : Outcome::Unavailable;
        }
    }
    std::string mode;
    rc = Exec(db->conn, "PRAGMA journal_mode=WAL", error, &mode);
    if (rc == SQLITE_OK) rc = Exec(db->conn, "PRAGMA synchronous=NORMAL", error);
    // A log grown by a long session shrinks back after the checkpoint.
    if (rc == SQLITE_OK) rc = Exec(db->conn, "PRAGMA journal_size_limit=1048576", error);
    if (rc != SQLITE_OK) return IsDamage(rc) ? Outcome::Damaged : Outcome::Unavailable;
    if (mode != "wal") log::Warn("preference file {}: journal mode {} instead of wal", path_, mode);

    int skipped = 0;
    rc = ReadRows(db->conn, rows, skipped, error);
    if (rc != SQLITE_OK) return IsDamage(rc) ? Outcome::Damaged : Outcome::Unavailable;
    if (skipped > 0)
        log::Warn("preference file {}: skipped {} values of an unknown type", path_, skipped);

    sqlite3_db_config(db->conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Replaces the automatic checkpoint (see the top of the file).
    sqlite3_wal_hook(
        db->conn,
        [](void* p, sqlite3*, const char*, int pages) {
            static_cast<Prefs*>(p)->logPages_ = pages;
            return SQLITE_OK;
        },
        this);
    sqlite3_commit_hook(
        db->conn,
        [](void* p) {
            ++static_cast<Prefs*>(p)->commits_;
            return 0;
        },
        this);
    db_ = std::move(db);
    unmake.keep = true;
    return Outcome::Ok;
}

bool Prefs::SetAside(const std::string& reason, std::string& error, std::string& aside) {
    db_.reset();
    const std::string stamp = path_ + ".damaged-" + std::to_string(std::time(nullptr));
    aside = stamp;
    for (int n = 2; Exists(aside) || Exists(aside + "-wal"); ++n)
        aside = stamp + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(path_, aside, ec);
    // A log or journal left beside a fresh file would be replayed into it, so every one must
    // move with the file; if one cannot, the store stays in memory.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (ec) break;
        if (Exists(path_ + suffix)) fs::rename(path_ + suffix, aside + suffix, ec);
    }
    if (ec) {
        error = "file is damaged (" + reason + ") and cannot be moved aside: " + ec.message();
        return false;
    }
    log::Error("preference file {} is damaged ({}); moved it to {} and started from defaults",
               path_, reason, aside);
    Raise(PrefsNotice::DamagedFileSetAside);
    return true;
}

int Prefs::Salvage(const std::string& file, Rows& rows) {
    // A scan stops at the first unreadable page; one walking the keys backwards reads what lies
    // beyond it. Together they keep every row but those on the damaged pages.
    std::map<std::string, PrefValue, std::less<>> found;
    for (const char* uri : {"?mode=ro", "?immutable=1"}) {
        sqlite3* c = nullptr;
        if (sqlite3_open_v2(("file:" + UriPath(file) + uri).c_str(), &c,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            for (const char* sql : {kSelect, "SELECT key, value FROM prefs ORDER BY key DESC"}) {
                Rows part;
                int skipped = 0;
                std::string error;
                ReadRows(c, part, skipped, error, sql);
                for (auto& [k, v] : part)
                    found.emplace(std::move(k), std::move(v));
            }
        }
        sqlite3_close_v2(c);
        if (!found.empty()) break;
    }
    for (auto& [k, v] : found)
        rows.emplace_back(k, std::move(v));
    return static_cast<int>(found.size());
}

void Prefs::Merge(Rows& rows) {
    // What the game wrote while the file was out of reach is newer than the file.
    if (wipe_) return;
    for (auto& [k, v] : rows)
        if (entries_.find(k) == entries_.end()) entries_.emplace(std::move(k), Entry{std::move(v)});
}

void Prefs::LoadReadOnly() {
    // The file cannot be written (read-only folder or file, locked): still show the player's
    // progress. Without its -shm a log-mode file only opens as immutable, which skips the log.
    for (std::string uri :
         {"file:" + UriPath(path_) + "?mode=ro", "file:" + UriPath(path_) + "?immutable=1"}) {
        sqlite3* c = nullptr;
        Rows rows;
        int skipped = 0;
        std::string error;
        bool ok = sqlite3_open_v2(uri.c_str(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                  nullptr) == SQLITE_OK &&
                  ReadRows(c, rows, skipped, error) == SQLITE_OK;
        sqlite3_close_v2(c);
        if (ok) {
            Merge(rows);
            return;
        }
    }
}

}  // namespace engine
