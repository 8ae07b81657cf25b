/*
 * Keeps posted documents and promotion events in SQLite and computes the dashboard figures from
 * them in SQL. Open must succeed before the other methods are called, since they use db_ without
 * checking it. Writes and small lookups share db_ under m_, and stored sessions and events raise
 * writes_. Figures caches its result against that count under figuresM_, recomputing through
 * reader_ when there is one and otherwise through db_ with m_ held. Where both locks are needed,
 * figuresM_ is taken first.
 */
#include "tools/games-service/store.h"

#include <sqlite3.h>

#include <cmath>

namespace games_service {

namespace {

// Runs at each Open, hence the IF NOT EXISTS clauses. WAL is what lets reader_ read a snapshot
// while db_ writes. The UNIQUE constraints on session_key and device_key are what the ON CONFLICT
// clauses below rely on, so they must stay in step.
const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS sessions(
    id INTEGER PRIMARY KEY,
    received_at INTEGER NOT NULL,
    session_key TEXT UNIQUE,
    body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
    id INTEGER PRIMARY KEY,
    device_key TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS promo_events(
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('request', 'display', 'click')),
    game_key TEXT NOT NULL,
    device_key TEXT NOT NULL,
    ads_game_key TEXT NOT NULL,
    ads_game_id INTEGER NOT NULL,
    ads_video_id INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS promo_by_device ON promo_events(device_key, kind, ads_game_key);
)sql";

// A prepared statement, finalised when it goes out of scope. Values are only ever bound,
// never pasted into the SQL text.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // After a failed prepare s_ is null: binding then merely returns an error code and Step
        // gives SQLITE_ERROR, so the caller learns of the failure from Step.
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    explicit operator bool() const { return s_ != nullptr; }
    Stmt& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as fmt + "_show" may
        // die before Step runs. Parameters count from 1, while result columns count from 0.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // A UNIQUE column accepts many NULLs but only one empty string, so sessions without a key must
    // be bound as NULL or the second one would count as a duplicate.
    Stmt& BindNullIfEmpty(int i, const std::string& v) {
        if (v.empty()) {
            sqlite3_bind_null(s_, i);
            return *this;
        }
        return Bind(i, v);
    }
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
    double Real(int col) const { return sqlite3_column_double(s_, col); }
    bool Null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        // The text is fetched before its length, so that sqlite3_column_bytes measures the UTF-8
        // form. NULL becomes an empty string.
        const auto* p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(s_, col)))
                 : std::string();
    }
    std::string Error() const { return sqlite3_errmsg(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// TOTAL() sums as a double so that it never overflows, but documents may hold any integer:
// a sum beyond what a figure's integer holds is clamped rather than converted out of range.
int64_t ClampedTotal(double total) {
    // INT64_MAX itself has no exact double and would round up to 2^63, so the limit is 2^63 and
    // the test is >=. A total of 1e19 gives INT64_MAX, and -1e19 gives INT64_MIN.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(total)) return 0;
    if (total >= kLimit) return INT64_MAX;
    if (total <= -kLimit) return INT64_MIN;
    return static_cast<int64_t>(total);
}

// AVG over no usable values is NULL, which Real would turn into 0.0; a JSON null keeps "no data"
// apart from a true average of zero.
nlohmann::ordered_json RealOrNull(const Stmt& s, int col) {
    if (s.Null(col)) return nullptr;
    return s.Real(col);
}

}  // namespace

Store::Store() = default;

Store::~Store() {
    // sqlite3_close refuses a connection with unfinalised statements; every Stmt is local to a
    // method, so none is left by now.
    if (reader_) sqlite3_close(reader_);
    if (db_) sqlite3_close(db_);
}

bool Store::Open(const std::string& path, std::string& error) {
    std::lock_guard<std::mutex> l(m_);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, so the text is copied
        // before the handle is closed.
        error = db_ ? sqlite3_errmsg(db_) : "cannot open " + path;
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // The schema text is constant; it still runs statement by statement through prepare.
    for (const char* sql = kSchema; sql && *sql;) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &st, &tail);
        if (rc == SQLITE_OK && st) {
            do {
                rc = sqlite3_step(st);
            } while (rc == SQLITE_ROW);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
            return false;
        }
        sql = tail;
    }
    // A second connection reads the figures from the log's last commit while writes go on.
    // An in-memory store has no file to share, so it reads through its one connection.
    if (path != ":memory:" && !path.empty() &&
        sqlite3_open_v2(path.c_str(), &reader_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // Without a reader the store still works: Figures falls back to db_, and writers then wait
        // while it computes.
        sqlite3_close(reader_);
        reader_ = nullptr;
    }
    if (reader_) sqlite3_busy_timeout(reader_, 2000);
    return true;
}

StoreResult Store::AddSession(const std::string& body, const std::string& sessionKey,
                              int64_t receivedAt) {
    // Held to the end, because sqlite3_changes and sqlite3_last_insert_rowid describe the
    // connection's latest insert, and another thread's write in between would change their
    // answers.
    std::lock_guard<std::mutex> l(m_);
    StoreResult r;
    // The figures run SQLite's JSON functions over every document: one it cannot read
    // (too deeply nested, say) would break the whole dashboard, so it is refused here.
    Stmt v(db_, "SELECT json_valid(?)");
    v.Bind(1, body);
    if (v.Step() != SQLITE_ROW || v.Int(0) != 1) {
        r.invalid = true;
        r.error = "the document is not valid JSON for the store";
        return r;
    }
    Stmt s(db_,
           "INSERT INTO sessions(received_at, session_key, body) VALUES(?, ?, ?) "
           "ON CONFLICT(session_key) DO NOTHING");
    s.Bind(1, receivedAt).BindNullIfEmpty(2, sessionKey).Bind(3, body);
    if (s.Step() != SQLITE_DONE) {
        r.error = s.Error();
        return r;
    }
    r.ok = true;
    // Raised for duplicates too, which costs at most a needless recomputation of the figures.
    ++writes_;
    // DO NOTHING leaves zero changed rows and does not update the last insert id, so the existing
    // row's id is looked up. Posting key "a" twice keeps the first body and returns its id both
    // times.
    if (sqlite3_changes(db_) == 0) {
        r.duplicate = true;
        Stmt q(db_, "SELECT id FROM sessions WHERE session_key = ?");
        q.Bind(1, sessionKey);
        if (q.Step() == SQLITE_ROW) r.id = q.Int(0);
    } else {
        r.id = sqlite3_last_insert_rowid(db_);
    }
    return r;
}

bool Store::AddPromoEvent(const PromoEvent& e, int64_t at) {
    std::lock_guard<std::mutex> l(m_);
    Stmt s(db_,
           "INSERT INTO promo_events(at, kind, game_key, device_key, ads_game_key, ads_game_id, "
           "ads_video_id) VALUES(?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, at).Bind(2, e.kind).Bind(3, e.gameKey).Bind(4, e.deviceKey).Bind(5, e.adsGameKey);
    s.Bind(6, e.adsGameId).Bind(7, e.adsVideoId);
    // The table's CHECK rejects a kind other than the three it lists, and the result is then
    // false.
    const bool ok = s.Step() == SQLITE_DONE;
    ++writes_;
    return ok;
}

// Inserting first and then selecting gives the same path for new and known keys. Automatic row ids
// start at 1, so 0 can stand for an empty key or a failed lookup. writes_ is left alone because no
// figure reads the devices table.
int64_t Store::DeviceId(const std::string& deviceKey) {
    if (deviceKey.empty()) return 0;
    std::lock_guard<std::mutex> l(m_);
    Stmt ins(db_, "INSERT INTO devices(device_key) VALUES(?) ON CONFLICT(device_key) DO NOTHING");
    ins.Bind(1, deviceKey).Step();
    Stmt q(db_, "SELECT id FROM devices WHERE device_key = ?");
    q.Bind(1, deviceKey);
    return q.Step() == SQLITE_ROW ? q.Int(0) : 0;
}

int64_t Store::DisplayCount(const std::string& deviceKey, const std::string& adsGameKey) {
    std::lock_guard<std::mutex> l(m_);
    // All three conditions are equalities on the columns of promo_by_device, so the count can be
    // answered from that index.
    Stmt q(db_,
           "SELECT COUNT(*) FROM promo_events "
           "WHERE device_key = ? AND kind = 'display' AND ads_game_key = ?");
    q.Bind(1, deviceKey).Bind(2, adsGameKey);
    return q.Step() == SQLITE_ROW ? q.Int(0) : 0;
}

std::vector<std::string> Store::SessionBodies() {
    std::lock_guard<std::mutex> l(m_);
    std::vector<std::string> out;
    Stmt q(db_, "SELECT body FROM sessions ORDER BY id");
    while (q.Step() == SQLITE_ROW)
        out.push_back(q.Text(0));
    return out;
}

// The figures read the stored documents with SQLite's JSON functions, so a document keeps
// whatever shape it came in and a field it lacks simply does not count.
nlohmann::ordered_json Store::Figures() {
    std::lock_guard<std::mutex> l(figuresM_);
    // Read before computing: a store that lands meanwhile leaves figuresWrites_ behind writes_, so
    // the next call recomputes. Reading it afterwards could mark figures as current that lack that
    // row.
    const uint64_t writes = writes_.load();
    if (!figures_.is_null() && writes == figuresWrites_) return figures_;
    if (reader_) {
        // One read transaction: every figure comes from the same snapshot.
        sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
        figures_ = ComputeFigures(reader_);
        sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
    } else {
        std::lock_guard<std::mutex> w(m_);
        figures_ = ComputeFigures(db_);
    }
    figuresWrites_ = writes;
    return figures_;
}

// The parameter hides the member db_, so every query here runs on the connection passed in. It
// takes no lock itself; Figures holds what is needed.
nlohmann::ordered_json Store::ComputeFigures(sqlite3* db_) {
    using J = nlohmann::ordered_json;
    J f = J::object();

    {
        Stmt q(db_,
               "SELECT COUNT(*), "
               "COUNT(DISTINCT json_extract(body, '$.device_key')), "
               "AVG(json_extract(body, '$.session.playtime')) / 1000.0, "
               "AVG(json_extract(body, '$.session.time_load')) "
               "FROM sessions");
        // An aggregate without GROUP BY yields one row even for an empty table: the counts are 0
        // and the averages null. AVG skips missing fields, so playtimes of 90000, 30000 and none
        // give 60.0 seconds.
        q.Step();
        f["sessions"] = q.Int(0);
        f["devices"] = q.Int(1);
        f["avg_session_seconds"] = RealOrNull(q, 2);
        f["avg_load_seconds"] = RealOrNull(q, 3);
    }

    {
        J fps = J::object();
        // A CASE without ELSE gives NULL, which AVG leaves out: fps values of 60, 0 and 30 average
        // 45, not 30. The figures with and without ads count only sessions that spent time in that
        // state.
        Stmt q(db_,
               "SELECT "
               "AVG(CASE WHEN json_extract(body, '$.session.fps') > 0 "
               "    THEN json_extract(body, '$.session.fps') END), "
               "AVG(CASE WHEN json_extract(body, '$.session.time_no_ads') > 0 "
               "    THEN json_extract(body, '$.session.fps_no_ads') END), "
               "AVG(CASE WHEN json_extract(body, '$.session.time_ads') > 0 "
               "    THEN json_extract(body, '$.session.fps_ads') END) "
               "FROM sessions");
        q.Step();
        fps["avg"] = RealOrNull(q, 0);
        fps["avg_no_ads"] = RealOrNull(q, 1);
        fps["avg_ads"] = RealOrNull(q, 2);
        J hist = J::array();
        // Buckets are ten wide and the last is open-ended: 57 falls in 50, while 144 is capped
        // from 14 to 12 and falls in 120. Empty buckets are absent from the array.
        Stmt h(db_,
               "SELECT MIN(CAST(json_extract(body, '$.session.fps') / 10 AS INTEGER), 12) * 10 "
               "AS bucket, COUNT(*) FROM sessions "
               "WHERE json_extract(body, '$.session.fps') > 0 GROUP BY bucket ORDER BY bucket");
        while (h.Step() == SQLITE_ROW)
            hist.push_back({{"from", h.Int(0)}, {"sessions", h.Int(1)}});
        fps["histogram"] = hist;
        f["fps"] = fps;
    }

    {
        J levels = J::array();
        int64_t started = 0, won = 0, lost = 0;
        // Each game object becomes a row. One with neither status counts as started only, so 3
        // wins, 1 loss and 2 others give 6 started and a win_rate of 0.75. Games without a level
        // share one row whose level is null.
        Stmt q(db_,
               "SELECT json_extract(g.value, '$.level') AS level, COUNT(*), "
               "SUM(json_extract(g.value, '$.status') = 'WIN'), "
               "SUM(json_extract(g.value, '$.status') = 'LOSE') "
               "FROM sessions, json_each(sessions.body, '$.session.games') AS g "
               "WHERE g.type = 'object' GROUP BY level ORDER BY level");
        while (q.Step() == SQLITE_ROW) {
            const int64_t w = q.Int(2), lo = q.Int(3);
            J row = J::object();
            row["level"] = q.Null(0) ? J(nullptr) : J(q.Int(0));
            row["started"] = q.Int(1);
            row["won"] = w;
            row["lost"] = lo;
            row["win_rate"] =
                w + lo > 0 ? J(static_cast<double>(w) / static_cast<double>(w + lo)) : J(nullptr);
            started += q.Int(1);
            won += w;
            lost += lo;
            levels.push_back(row);
        }
        f["games_started"] = started;
        f["games_won"] = won;
        f["games_lost"] = lost;
        f["levels"] = levels;
    }

    {
        J ads = J::array();
        for (const char* format : {"interstitial", "rewarded", "banner"}) {
            const std::string fmt = format;
            // Impressions and revenue come from the entries under the format's own path, whereas
            // shows and clicks below come from the event counters, so the two sets can differ.
            Stmt q(db_,
                   "SELECT COUNT(*), TOTAL(json_extract(a.value, '$.revenue')) "
                   "FROM sessions, json_each(sessions.body, ?) AS a WHERE a.type = 'object'");
            q.Bind(1, "$.session.ads_" + fmt);
            q.Step();
            const int64_t impressions = q.Int(0);
            const double revenue = q.Real(1);
            Stmt e(db_,
                   "SELECT TOTAL(CASE WHEN e.key = ? THEN e.value END), "
                   "TOTAL(CASE WHEN e.key = ? THEN e.value END) "
                   "FROM sessions, json_each(sessions.body, '$.session.events') AS e "
                   "WHERE e.type = 'integer'");
            e.Bind(1, fmt + "_show").Bind(2, fmt + "_click");
            e.Step();
            J row = J::object();
            row["format"] = fmt;
            row["shows"] = ClampedTotal(e.Real(0));
            row["clicks"] = ClampedTotal(e.Real(1));
            row["impressions"] = impressions;
            row["revenue"] = revenue;
            // Revenue per thousand impressions: 1.5 over 300 gives 5.0. Null avoids a division by
            // zero.
            row["ecpm"] = impressions > 0 ? J(revenue * 1000.0 / static_cast<double>(impressions))
                                          : J(nullptr);
            ads.push_back(row);
        }
        f["ads"] = ads;
    }

    {
        J events = J::array();
        // TOTAL is used because SUM fails with an error on integer overflow. Being a double, a
        // total is exact only up to 2^53.
        Stmt q(db_,
               "SELECT e.key, TOTAL(e.value) FROM sessions, "
               "json_each(sessions.body, '$.session.events') AS e WHERE e.type = 'integer' "
               "GROUP BY e.key ORDER BY e.key");
        while (q.Step() == SQLITE_ROW)
            events.push_back({{"key", q.Text(0)}, {"total", ClampedTotal(q.Real(1))}});
        f["events"] = events;
    }

    {
        J promo = J::object();
        J games = J::array();
        int64_t requests = 0, displays = 0, clicks = 0;
        // Each comparison is 1 or 0, so SUM counts the events of that kind. Events that named no
        // game form a row with an empty game_key and still enter the overall totals.
        Stmt q(db_,
               "SELECT ads_game_key, SUM(kind = 'request'), SUM(kind = 'display'), "
               "SUM(kind = 'click') FROM promo_events GROUP BY ads_game_key ORDER BY ads_game_key");
        while (q.Step() == SQLITE_ROW) {
            games.push_back({{"game_key", q.Text(0)},
                             {"requests", q.Int(1)},
                             {"displays", q.Int(2)},
                             {"clicks", q.Int(3)}});
            requests += q.Int(1);
            displays += q.Int(2);
            clicks += q.Int(3);
        }
        promo["requests"] = requests;
        promo["displays"] = displays;
        promo["clicks"] = clicks;
        promo["games"] = games;
        f["promo"] = promo;
    }

    {
        J days = J::array();
        // Descending order with LIMIT keeps the newest 14 UTC days that have sessions, and
        // inserting at the front turns them oldest first. Days without sessions take no place, so
        // the rows may span more than two weeks.
        Stmt q(db_,
               "SELECT date(received_at, 'unixepoch') AS day, COUNT(*) FROM sessions "
               "GROUP BY day ORDER BY day DESC LIMIT 14");
        while (q.Step() == SQLITE_ROW)
            days.insert(days.begin(), J{{"day", q.Text(0)}, {"sessions", q.Int(1)}});
        f["sessions_per_day"] = days;
    }
    return f;
}

}  // namespace games_service
