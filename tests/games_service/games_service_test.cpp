// The games service's routes, driven in-process over real HTTP with the engine's web client.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/log/log.h"
#include "platform/web/web.h"
#include "test_support.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/store.h"

using engine::web::Client;
using engine::web::RequestPtr;
using json = nlohmann::json;

namespace {

// Checks the service through its HTTP routes: SetUp starts a Service in this process on a database
// file in a temp directory, and Post and Get hand each request to Wait, which drives the client
// until the answer is in, so the tests read as plain sequential steps. Results are checked from
// two sides: over HTTP, through /figures.json and the page at /, and directly in the service's
// store, which also shows that a refused request left nothing behind. Level and Format pick single
// rows out of the parsed figures.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Fixture(const std::string& name) {
    return ReadFile(std::filesystem::path(__FILE__).parent_path() / "fixtures" / name);
}

// The base query the game puts after "?" (a leading "&", nothing escaped).
std::string BaseQuery(const std::string& gameKey, const std::string& deviceKey) {
    return "?&game_key=" + gameKey + "&game_version=0.1.0&game_ab_testing=A&device_platform=2" +
           "&device_key=" + deviceKey + "&device_advertising_id=";
}

class GamesServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        dir_ = testing_support::TempDir("games-service");
        StartService();
    }

    // Replaces the running service with a new one on the same database file, so a test can call it
    // again with a promo catalogue. The assignment destroys the old service before Start opens the
    // file. A failed ASSERT here leaves only this method, not the test body that called it.
    void StartService(const std::string& promo = "") {
        service_ = std::make_unique<games_service::Service>();
        games_service::Config c;
        c.port = 0;
        c.dbPath = dir_ + "/games.db";
        c.promoPath = promo;
        c.logRequests = false;
        std::string error;
        ASSERT_TRUE(service_->Start(c, error)) << error;
    }

    std::string Url(const std::string& path) const { return service_->BaseUrl() + path; }

    // Polls the client on this thread until the request is no longer pending or ten seconds pass.
    // On a timeout the request is returned still pending, so it is the caller's own checks that
    // have to notice.
    RequestPtr Wait(RequestPtr r) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (r->pending() && std::chrono::steady_clock::now() < end) {
            client_.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return r;
    }
    RequestPtr Post(const std::string& path, const std::string& body) {
        return Wait(client_.Post(Url(path), body, {{"Content-Type", "application/json"}}));
    }
    RequestPtr Get(const std::string& path) { return Wait(client_.Get(Url(path))); }
    json Figures() { return json::parse(Get("/figures.json")->body()); }

    std::string dir_;
    std::unique_ptr<games_service::Service> service_;
    Client client_;
};

// The result points into the caller's json and is valid only while that object lives, so the
// figures must be kept in a variable first. Null means the level has no row.
const json* Level(const json& figures, int level) {
    for (const json& l : figures["levels"])
        if (l["level"] == level) return &l;
    return nullptr;
}

// Like Level, returns a pointer into the figures, or null when the format has no row.
const json* Format(const json& figures, const std::string& format) {
    for (const json& a : figures["ads"])
        if (a["format"] == format) return &a;
    return nullptr;
}

}  // namespace

TEST_F(GamesServiceTest, StoresTheDocumentAsItCameAndCountsItsFigures) {
    const std::string doc = Fixture("session.json");
    RequestPtr r = Post("/v6/analytics/session", doc);
    ASSERT_EQ(r->status(), 200) << r->body();
    EXPECT_EQ(json::parse(r->body())["stored"], true);

    ASSERT_EQ(service_->store().SessionBodies().size(), 1u);
    EXPECT_EQ(service_->store().SessionBodies()[0], doc);  // byte for byte, order kept

    json f = Figures();
    EXPECT_EQ(f["sessions"], 1);
    EXPECT_EQ(f["devices"], 1);
    EXPECT_EQ(f["games_started"], 3);
    EXPECT_EQ(f["games_won"], 1);
    EXPECT_EQ(f["games_lost"], 1);
    EXPECT_DOUBLE_EQ(f["avg_session_seconds"].get<double>(), 95.5);
    EXPECT_DOUBLE_EQ(f["fps"]["avg"].get<double>(), 58);
    const json* l3 = Level(f, 3);
    ASSERT_NE(l3, nullptr);
    EXPECT_EQ((*l3)["started"], 2);
    // Of three starts, two are on level 3 and one on level 4, which was not finished. So the one
    // win and the one loss both belong to level 3: 1 / 2 = 0.5.
    EXPECT_DOUBLE_EQ((*l3)["win_rate"].get<double>(), 0.5);
    const json* l4 = Level(f, 4);
    ASSERT_NE(l4, nullptr);
    EXPECT_TRUE((*l4)["win_rate"].is_null());  // started, never finished
    const json* inter = Format(f, "interstitial");
    ASSERT_NE(inter, nullptr);
    EXPECT_EQ((*inter)["impressions"], 2);
    EXPECT_EQ((*inter)["shows"], 2);
    EXPECT_EQ((*inter)["clicks"], 1);
    // Compared with a tolerance because 0.02 has no exact binary form and a sum of amounts can
    // differ in the last bits.
    EXPECT_NEAR((*inter)["revenue"].get<double>(), 0.02, 1e-12);
    EXPECT_EQ((*Format(f, "banner"))["impressions"], 0);

    RequestPtr page = Get("/");
    ASSERT_EQ(page->status(), 200);
    const std::string& html = page->body();
    for (const char* piece : {"Win rate per level", "<svg", "L3", "50%", "95.5 s", "58.0 fps",
                              "$0.0400", "custom_event_0"})
        EXPECT_NE(html.find(piece), std::string::npos) << piece;
}

TEST_F(GamesServiceTest, AveragesSkipSessionsWithoutThatKindOfTime) {
    // These documents carry no session key, yet each must count as a session of its own; their
    // differing numbers keep the bodies distinct.
    auto doc = [](int fps, int fpsAds, int timeAds, int playtime) {
        return json{{"device_key", "d"},
                    {"session",
                     {{"playtime", playtime},
                      {"time_no_ads", 10},
                      {"time_ads", timeAds},
                      {"fps", fps},
                      {"fps_no_ads", fps},
                      {"fps_ads", fpsAds}}}}
            .dump();
    };
    ASSERT_EQ(Post("/v6/analytics/session", doc(60, 0, 0, 1000))->status(), 200);
    ASSERT_EQ(Post("/v6/analytics/session", doc(40, 20, 5, 3000))->status(), 200);
    ASSERT_EQ(Post("/v6/analytics/session", doc(0, 0, 0, 2000))->status(), 200);  // no frames
    json f = Figures();
    EXPECT_EQ(f["sessions"], 3);
    // (60 + 40) / 2 = 50. The third session reports 0 fps and is left out; counting it would give
    // 33.3.
    EXPECT_DOUBLE_EQ(f["fps"]["avg"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(f["fps"]["avg_ads"].get<double>(), 20);  // only the session with ad time
    // Playtime is in milliseconds and all three sessions count here, even the one without frames:
    // (1000 + 3000 + 2000) / 3 = 2000 ms, or 2.0 s.
    EXPECT_DOUBLE_EQ(f["avg_session_seconds"].get<double>(), 2.0);
}

TEST_F(GamesServiceTest, RefusesBadBodiesAndStoresNothing) {
    // The padding alone is 1 MB, so the JSON wrapped around it is what takes the body past the
    // limit.
    const std::string pad(1u << 20, 'x');
    // The brackets balance, so this is well-formed JSON and its refusal comes from the nesting
    // depth, not from the syntax.
    std::string deep =
        "{\"session\":{},\"x\":" + std::string(3000, '[') + std::string(3000, ']') + "}";
    struct Case {
        std::string name, body;
        int status;
    };
    const Case cases[] = {
        {"not JSON", "session please", 400},
        {"truncated", R"({"session":{"key":"a")", 400},
        {"array", "[1,2,3]", 400},
        {"no session", R"({"device_key":"d"})", 400},
        {"null session", R"({"session":null})", 400},
        {"invalid UTF-8", "{\"session\":{\"key\":\"\xff\xfe\"}}", 400},
        {"too deep for the store", deep, 400},
        {"over 1 MB", R"({"session":{},"pad":")" + pad + "\"}", 413},
    };
    for (const Case& k : cases) {
        RequestPtr r = Post("/v6/analytics/session", k.body);
        EXPECT_EQ(r->status(), k.status) << k.name;
    }
    EXPECT_TRUE(service_->store().SessionBodies().empty());

    // Just under the limit is fine.
    std::string big = R"({"session":{},"pad":")";
    // Two bytes are held back for the closing quote and brace, which makes the body exactly
    // 1048576 bytes: a body of that size is accepted, one byte more is too many.
    big += std::string((1u << 20) - big.size() - 2, 'x') + "\"}";
    ASSERT_EQ(big.size(), 1u << 20);
    EXPECT_EQ(Post("/v6/analytics/session", big)->status(), 200);
}

TEST_F(GamesServiceTest, ASessionSentTwiceIsStoredOnce) {
    const std::string doc = Fixture("session.json");
    EXPECT_EQ(json::parse(Post("/v6/analytics/session", doc)->body())["stored"], true);
    RequestPtr again = Post("/v6/analytics/session", doc);
    EXPECT_EQ(again->status(), 200);  // a retry after a lost answer must not be retried forever
    EXPECT_EQ(json::parse(again->body())["stored"], false);
    EXPECT_EQ(Figures()["sessions"], 1);
}

TEST_F(GamesServiceTest, CrossPromotionAnswersAnotherGameInTheGamesFieldOrder) {
    RequestPtr r = Get("/v6/ads/request" + BaseQuery("skyraft", "dev-1"));
    ASSERT_EQ(r->status(), 200) << r->body();
    // ordered_json keeps the keys as they stand in the answer. Plain json sorts them by name,
    // which would hide the order this test is about.
    nlohmann::ordered_json ad = nlohmann::ordered_json::parse(r->body());
    std::vector<std::string> keys;
    for (auto& [k, v] : ad.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"game_key", "game_id", "video_id", "device_id",
                                              "link", "video", "name"}));
    EXPECT_NE(ad["game_key"], "skyraft");  // never the asking game itself
    EXPECT_TRUE(ad["game_id"].is_number_integer());
    const int64_t device = ad["device_id"];
    EXPECT_GT(device, 0);

    // The same device keeps its number; another gets its own.
    EXPECT_EQ(
        json::parse(Get("/v6/ads/request" + BaseQuery("skyraft", "dev-1"))->body())["device_id"],
        device);
    EXPECT_NE(
        json::parse(Get("/v6/ads/request" + BaseQuery("skyraft", "dev-2"))->body())["device_id"],
        device);
}

TEST_F(GamesServiceTest, DisplaysAndClicksAreCountedAndRotateTheAnswer) {
    const std::string q = BaseQuery("popjoust", "dev-1");
    json first = json::parse(Get("/v6/ads/request" + q)->body());
    const std::string shown = first["game_key"];
    const std::string adParams = "&ads_game_key=" + shown +
                                 "&ads_game_id=" + std::to_string(first["game_id"].get<int>()) +
                                 "&ads_device_id=" + std::to_string(first["device_id"].get<int>()) +
                                 "&ads_video_id=" + std::to_string(first["video_id"].get<int>());
    EXPECT_EQ(Get("/v6/ads/display" + q + adParams)->status(), 200);
    EXPECT_EQ(Get("/v6/ads/click" + q + adParams)->status(), 200);
    EXPECT_EQ(Get("/v6/ads/display" + q)->status(), 200);  // no current ad: base query only

    // Shown once to this device, so the next answer promotes another game.
    EXPECT_NE(json::parse(Get("/v6/ads/request" + q)->body())["game_key"], shown);

    json promo = Figures()["promo"];
    // Both calls to /v6/ads/request count. The two displays are the one naming the shown ad and
    // the one with the base query alone; the latter lands in the row whose game_key is empty,
    // checked below.
    EXPECT_EQ(promo["requests"], 2);
    EXPECT_EQ(promo["displays"], 2);
    EXPECT_EQ(promo["clicks"], 1);
    bool sawShown = false, sawNone = false;
    for (const json& g : promo["games"]) {
        if (g["game_key"] == shown) {
            sawShown = true;
            EXPECT_EQ(g["displays"], 1);
            EXPECT_EQ(g["clicks"], 1);
        }
        if (g["game_key"] == "") {
            sawNone = true;
            EXPECT_EQ(g["displays"], 1);
        }
    }
    EXPECT_TRUE(sawShown);
    EXPECT_TRUE(sawNone);
}

TEST_F(GamesServiceTest, NoGameToPromoteIsAnErrorAnswer) {
    const std::string promo = dir_ + "/promo.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before StartService reads it. The single entry is the asking game itself, so nothing is
    // left to promote.
    std::ofstream(promo) << R"([{"game_key":"popjoust","game_id":1,"video_id":2,"name":"Self"}])";
    StartService(promo);
    RequestPtr r = Get("/v6/ads/request" + BaseQuery("popjoust", "dev-1"));
    EXPECT_EQ(r->status(), 404);
    // An HTTP error status counts as a failed request for the client, even though an answer did
    // arrive.
    EXPECT_TRUE(r->failed());
}

TEST_F(GamesServiceTest, BadCatalogueStopsTheStart) {
    const std::string promo = dir_ + "/promo.json";
    std::ofstream(promo) << R"({"game_key":"not an array"})";
    // A separate service on an in-memory database, so the one SetUp started and its file play no
    // part in the failing start.
    games_service::Service other;
    games_service::Config c;
    c.port = 0;
    c.dbPath = ":memory:";
    c.promoPath = promo;
    std::string error;
    EXPECT_FALSE(other.Start(c, error));
    // The message has to say what is wrong with the catalogue: valid JSON, but an object where an
    // array is expected.
    EXPECT_NE(error.find("array"), std::string::npos) << error;
}

TEST_F(GamesServiceTest, OnlyTheGamesRoutesExist) {
    EXPECT_EQ(Get("/v5/analytics/session")->status(), 404);
    EXPECT_EQ(Post("/v5/analytics/session", Fixture("session.json"))->status(), 404);
    // The path exists for POST, but a GET on it is answered like an unknown route, with 404.
    EXPECT_EQ(Get("/v6/analytics/session")->status(), 404);
    EXPECT_EQ(Get("/v6/ads/unknown")->status(), 404);
    EXPECT_TRUE(service_->store().SessionBodies().empty());
}

TEST_F(GamesServiceTest, DashboardEscapesWhatTheDocumentsSay) {
    // The markup is used as an event name, text that the dashboard prints from the document. A won
    // game is included beside it.
    json doc = {{"session",
                 {{"events", {{"<script>alert(1)</script>", 1}}},
                  {"games", {{{"level", 1}, {"status", "WIN"}}}}}}};
    ASSERT_EQ(Post("/v6/analytics/session", doc.dump())->status(), 200);
    const std::string html = Get("/")->body();
    // This holds only while the page has no bare script tag of its own; adding one to the
    // dashboard would fail the test without any escaping being broken.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(GamesServiceTest, DocumentsSurviveARestart) {
    ASSERT_EQ(Post("/v6/analytics/session", Fixture("session.json"))->status(), 200);
    // Destroys the first service before the second opens the same file, so what the second one
    // finds must have come from disk.
    service_.reset();
    games_service::Service again;
    games_service::Config c;
    c.port = 0;
    c.dbPath = dir_ + "/games.db";
    c.logRequests = false;
    std::string error;
    ASSERT_TRUE(again.Start(c, error)) << error;
    EXPECT_EQ(again.store().SessionBodies().size(), 1u);
    EXPECT_EQ(again.store().Figures()["games_started"], 3);
}
