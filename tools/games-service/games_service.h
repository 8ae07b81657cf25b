#pragma once
// The local games service: stores posted session documents, answers cross-promotion
// requests, counts their displays and clicks, and serves a dashboard.
#include <cstddef>
#include <memory>
#include <string>

namespace games_service {

class Store;

/// How the service starts.
struct Config {
    /// Address to listen on; loopback unless asked otherwise.
    std::string host = "127.0.0.1";
    /// TCP port; 0 picks a free one (read it back with Service::port()).
    int port = 8787;
    /// SQLite database file (":memory:" for a throw-away store).
    std::string dbPath = "games.db";
    /// Promoted-games catalogue (JSON array); empty uses the built-in one.
    std::string promoPath;
    /// Larger request bodies are refused with 413.
    size_t maxBodyBytes = size_t{1} << 20;
    /// One line per request on stderr.
    bool logRequests = true;
};

/// The games API path prefix the game puts after its base URL ("…/v" + version + "/").
inline constexpr const char* kApiPrefix = "/v6/";

class Service {
  public:
    Service();
    ~Service();  ///< stops serving
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /// Opens the store, binds the port and serves on a background thread.
    bool Start(const Config& config, std::string& error);
    /// The bound port (after Start).
    int port() const;
    /// "http://host:port".
    std::string BaseUrl() const;
    /// Blocks until Stop is called from another thread.
    void Wait();
    /// Stops serving and waits for the server thread.
    void Stop();
    /// The store behind the routes.
    Store& store();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace games_service
