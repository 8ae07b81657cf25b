// The HTTP side of the games service (the only file that includes cpp-httplib). Routes:
//   POST /v6/analytics/session   a session document (JSON object with a "session" record)
//   GET  /v6/ads/request         the promoted game for this device (JSON)
//   GET  /v6/ads/display         counts a display of the promoted game
//   GET  /v6/ads/click           counts a click on it
//   GET  /                       the dashboard
//   GET  /figures.json           the dashboard's figures
#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/reflect/json_text.h"
#include "tools/games-service/dashboard.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/promo.h"
#include "tools/games-service/session.h"
#include "tools/games-service/store.h"

namespace games_service {

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t ParamInt(const httplib::Request& req, const char* key) {
    const std::string v = req.get_param_value(key);
    int64_t out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && p == v.data() + v.size() ? out : 0;
}

void Json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    // Stored values (a device key, a game key from a query) may hold any bytes.
    res.set_content(engine::json::Dump(body), "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
    Json(res, status, {{"error", message}});
}

const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "request timeout";
        case 413:
            return "body larger than the limit";
        case 414:
            return "URI too long";
        case 431:
            return "request header fields too large";
        default:
            return status >= 500 ? "internal error" : "request refused";
    }
}

// Whether a Host header names this service: an address literal or "localhost", with the
// service's port. Any other name may be one an attacker's DNS points here (rebinding).
bool OwnHost(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string name = host.substr(0, host.size() - suffix.size());
    if (name == "localhost") return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == name.size() - 1;
    int dots = 0;
    for (char c : name) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

// Workers and pending connections: a few slow clients must not keep the game and the
// dashboard waiting.
constexpr size_t kWorkers = 64;
constexpr int kBacklog = 256;

}  // namespace

struct Service::Impl {
    Config config;
    Store store;
    std::vector<PromoGame> catalogue;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    int listenSocket = -1;
    std::mutex m;
    std::condition_variable cv;
    bool attempted = false;
    bool started = false;
    bool ended = false;

    void Routes();
    httplib::Server::HandlerResponse Guard(const httplib::Request& req, httplib::Response& res);
    void PostSession(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& read);
    void Ads(const std::string& action, const httplib::Request& req, httplib::Response& res);
};

void Service::Impl::Routes() {
    const std::string api = kApiPrefix;
    server.set_pre_routing_handler(
        [this](const httplib::Request& q, httplib::Response& r) { return Guard(q, r); });
    server.Post(api + "analytics/session",
                [this](const httplib::Request& q, httplib::Response& r,
                       const httplib::ContentReader& read) { PostSession(q, r, read); });
    for (std::string action : {"request", "display", "click"})
        server.Get(
            api + "ads/" + action,
            [this, action](const httplib::Request& q, httplib::Response& r) { Ads(action, q, r); });
    server.Get("/", [this](const httplib::Request&, httplib::Response& r) {
        r.set_content(RenderDashboard(store.Figures()), "text/html; charset=utf-8");
        // The page is the service's own: no other site may frame it.
        r.set_header("X-Frame-Options", "DENY");
        r.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    });
    server.Get("/figures.json", [this](const httplib::Request&, httplib::Response& r) {
        Json(r, 200, store.Figures());
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& r) {
        if (!r.body.empty()) return;
        Error(r, r.status, StatusText(r.status));
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& r,
                                    std::exception_ptr) { Error(r, 500, "internal error"); });
    if (config.logRequests)
        server.set_logger([](const httplib::Request& q, const httplib::Response& r) {
            // Path only: the query carries device identifiers.
            std::fprintf(stderr, "games-service: %s %s -> %d\n", q.method.c_str(), q.path.c_str(),
                         r.status);
        });
}

// Refuses, before any body is read, what does not come from the developer's own tools: a
// Host that is not this service's address (DNS rebinding) and a browser's cross-site request
// (a page the developer has open writing to the service).
httplib::Server::HandlerResponse Service::Impl::Guard(const httplib::Request& req,
                                                      httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    std::string refusal;
    if (!OwnHost(host, port))
        refusal = "the Host header does not name this service";
    else if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host)
        refusal = "cross-origin requests are refused";
    else if (const std::string site = req.get_header_value("Sec-Fetch-Site");
             site == "cross-site" || site == "same-site")
        refusal = "cross-site requests are refused";
    if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
    Error(res, 403, refusal);
    return httplib::Server::HandlerResponse::Handled;
}

void Service::Impl::PostSession(const httplib::Request&, httplib::Response& res,
                                const httplib::ContentReader& read) {
    // Read here rather than by the server, so that the limit holds whatever the framing:
    // a chunked body announces no length for the server to check.
    std::string body;
    bool tooLarge = false;
    const bool complete = read([&](const char* data, size_t n) {
        if (body.size() + n > config.maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, n);
        return true;
    });
    // A declared length over the limit is refused by the server before any byte is read.
    if (tooLarge || (!complete && res.status == 413)) {
        res.set_header("Connection", "close");
        return Error(res, 413, StatusText(413));
    }
    if (!complete) return Error(res, 400, "the body did not arrive whole");
    const Reply r = games_service::PostSession(store, body, Now());
    Json(res, r.status, r.body);
}

void Service::Impl::Ads(const std::string& action, const httplib::Request& req,
                        httplib::Response& res) {
    PromoEvent e;
    e.kind = action;
    e.gameKey = req.get_param_value("game_key");
    e.deviceKey = req.get_param_value("device_key");
    if (action != "request") {
        e.adsGameKey = req.get_param_value("ads_game_key");
        e.adsGameId = ParamInt(req, "ads_game_id");
        e.adsVideoId = ParamInt(req, "ads_video_id");
        if (!store.AddPromoEvent(e, Now())) return Error(res, 500, "store failed");
        return Json(res, 200, {{"ok", true}});
    }

    // The game shown least to this device, never the asking game itself.
    const PromoGame* best = nullptr;
    int64_t bestCount = 0;
    for (const PromoGame& g : catalogue) {
        if (g.gameKey == e.gameKey) continue;
        const int64_t n = store.DisplayCount(e.deviceKey, g.gameKey);
        if (!best || n < bestCount) {
            best = &g;
            bestCount = n;
        }
    }
    if (!best) return Error(res, 404, "no game to promote");
    e.adsGameKey = best->gameKey;
    e.adsGameId = best->gameId;
    e.adsVideoId = best->videoId;
    if (!store.AddPromoEvent(e, Now())) return Error(res, 500, "store failed");
    Json(res, 200, PromoAnswer(*best, store.DeviceId(e.deviceKey)));
}

Service::Service() : impl_(std::make_unique<Impl>()) {}

Service::~Service() {
    Stop();
}

bool Service::Start(const Config& config, std::string& error) {
    Impl& s = *impl_;
    if (s.attempted) {
        error = "a service starts once";
        return false;
    }
    s.attempted = true;
    s.config = config;
    s.catalogue = DefaultCatalogue();
    if (!config.promoPath.empty() && !LoadCatalogue(config.promoPath, s.catalogue, error))
        return false;
    if (!s.store.Open(config.dbPath, error)) {
        error = config.dbPath + ": " + error;
        return false;
    }
    s.Routes();
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Replies go out at once (Nagle's delay would add 40 ms to every kept-alive request).
    s.server.set_tcp_nodelay(true);
    // The listening socket is kept to widen its backlog after the bind; SO_REUSEADDR alone, so
    // that a port another service holds is an error rather than shared.
    s.server.set_socket_options([&s](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        s.listenSocket = sock;
    });
    s.server.set_payload_max_length(config.maxBodyBytes);
    s.server.set_read_timeout(5, 0);
    s.server.set_write_timeout(5, 0);
    // An idle kept-alive connection holds a worker until this passes, and so delays Stop.
    s.server.set_keep_alive_timeout(1);
    s.port = config.port == 0
                 ? s.server.bind_to_any_port(config.host)
                 : (s.server.bind_to_port(config.host, config.port) ? config.port : -1);
    if (s.port <= 0) {
        error = "cannot listen on " + config.host + ":" + std::to_string(config.port);
        return false;
    }
    if (s.listenSocket >= 0) ::listen(s.listenSocket, kBacklog);
    {
        std::lock_guard<std::mutex> l(s.m);
        s.started = true;
        s.ended = false;
    }
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        std::lock_guard<std::mutex> l(s.m);
        s.ended = true;
        s.cv.notify_all();
    });
    // httplib ignores stop() until its accept loop runs: do not hand back a service that
    // could not be stopped.
    while (!s.server.is_running()) {
        {
            std::lock_guard<std::mutex> l(s.m);
            if (s.ended) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int Service::port() const {
    return impl_->port;
}

std::string Service::BaseUrl() const {
    const std::string& h = impl_->config.host;
    const bool v6 = h.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port);
}

void Service::Wait() {
    std::unique_lock<std::mutex> l(impl_->m);
    impl_->cv.wait(l, [&] { return !impl_->started || impl_->ended; });
}

void Service::Stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

Store& Service::store() {
    return impl_->store;
}

}  // namespace games_service
