#pragma once
// The games service's SQLite store: session documents as they came, promoted-game events,
// and the figures the dashboard shows. Safe to call from several server threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct sqlite3;

namespace games_service {

/// Outcome of storing a session document.
struct StoreResult {
    bool ok = false;         ///< false: a database error (see error)
    bool invalid = false;    ///< the body is not JSON the store's queries can read
    bool duplicate = false;  ///< a document with the same session key was stored before
    int64_t id = 0;          ///< row id of the stored document
    std::string error;
};

/// One cross-promotion event, from the query of an "ads/" request.
struct PromoEvent {
    std::string kind;  ///< "request", "display" or "click"
    std::string gameKey;
    std::string deviceKey;
    std::string adsGameKey;  ///< the promoted game ("" when the request named none)
    int64_t adsGameId = 0;
    int64_t adsVideoId = 0;
};

class Store {
  public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// Opens or creates the database file (":memory:" for a throw-away store).
    bool Open(const std::string& path, std::string& error);
    /// Keeps `body` byte for byte; a repeated non-empty `sessionKey` is stored once.
    StoreResult AddSession(const std::string& body, const std::string& sessionKey,
                           int64_t receivedAt);
    /// Counts a cross-promotion request, display or click.
    bool AddPromoEvent(const PromoEvent& e, int64_t at);
    /// The service's number for a device key, made on first sight (0 for an empty key).
    int64_t DeviceId(const std::string& deviceKey);
    /// How often `adsGameKey` was displayed to `deviceKey`.
    int64_t DisplayCount(const std::string& deviceKey, const std::string& adsGameKey);
    /// Every dashboard figure as one JSON object (see Figures in store.cpp). Read from a
    /// snapshot on a connection of its own, so that storing never waits for it; while nothing
    /// was stored since, the last figures are handed out again.
    nlohmann::ordered_json Figures();
    /// Stored session documents, oldest first (tests, exports).
    std::vector<std::string> SessionBodies();

  private:
    nlohmann::ordered_json ComputeFigures(sqlite3* db);

    std::mutex m_;
    sqlite3* db_ = nullptr;
    std::mutex figuresM_;        // held while the figures are computed; never with m_
    sqlite3* reader_ = nullptr;  // read-only connection for the figures (null: use db_)
    nlohmann::ordered_json figures_;
    std::atomic<uint64_t> writes_{0};  // stores so far
    uint64_t figuresWrites_ = 0;       // stores when figures_ was computed
};

}  // namespace games_service
