// The HTTP side of the games service (the only file that includes cpp-httplib). Routes:
//   POST /v6/analytics/session   a session document (JSON object with a "session" record)
//   GET  /v6/ads/request         the promoted game for this device (JSON)
//   GET  /v6/ads/display         counts a display of the promoted game
//   GET  /v6/ads/click           counts a click on it
//   GET  /                       the dashboard
//   GET  /figures.json           the dashboard's figures
#include <httplib.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/games-service/dashboard.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/promo.h"
#include "tools/games-service/session.h"
#include "tools/games-service/store.h"
#include "platform/reflect/json_text.h"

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

}  // namespace

struct Service::Impl {
    Config config;
    Store store;
    std::vector<PromoGame> catalogue;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex m;
    std::condition_variable cv;
    bool attempted = false;
    bool started = false;
    bool ended = false;

    void Routes();
    void PostSession(const httplib::Request& req, httplib::Response& res);
    void Ads(const std::string& action, const httplib::Request& req, httplib::Response& res);
};

void Service::Impl::Routes() {
    const std::string api = kApiPrefix;
    server.Post(api + "analytics/session",
                [this](const httplib::Request& q, httplib::Response& r) { PostSession(q, r); });
    for (std::string action : {"request", "display", "click"})
        server.Get(
            api + "ads/" + action,
            [this, action](const httplib::Request& q, httplib::Response& r) { Ads(action, q, r); });
    server.Get("/", [this](const httplib::Request&, httplib::Response& r) {
        r.set_content(RenderDashboard(store.Figures()), "text/html; charset=utf-8");
    });
    server.Get("/figures.json", [this](const httplib::Request&, httplib::Response& r) {
        Json(r, 200, store.Figures());
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& r) {
        if (!r.body.empty()) return;
        Error(r, r.status, r.status == 413 ? "body larger than the limit" : "not found");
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

void Service::Impl::PostSession(const httplib::Request& req, httplib::Response& res) {
    const Reply r = games_service::PostSession(store, req.body, Now());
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
