/*
 * Checks how play becomes a session document and how that document reaches a games service running
 * inside the test. Boot opens a session, frames and game calls fill it, and SessionEnd or a pause
 * closes it and hands it to the request layer. A document that gets no good answer waits in an
 * outbox on disk and goes out at a later session end or start. The remaining tests cover the
 * request addresses, cross-promotion and the pacing of completions. The service address and the
 * development mode are static, so the fixture resets them around each test.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/reflect/type_registry.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/sdk/sdk_common.h"
#include "platform/time/time.h"
#include "platform/web/web.h"
#include "services/analytics_manager.h"
#include "services/crosspromo/ads.h"
#include "services/crosspromo/utils_ads.h"
#include "services/request_manager.h"
#include "services/services_fixture.h"
#include "services/session_outbox.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/store.h"

using orlune::AnalyticsManager;
using orlune::RequestManager;

PJ_REGISTER(RecordingMmp, orlune::MmpBaseManager) {}

namespace {
// A file that cannot be opened gives an empty string, which then fails in the caller's JSON or
// number parsing.
std::string ReadFile(const std::string& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

// Adds a games service on demand to the services fixture. Tests start without a service address,
// and one that wants its sessions delivered calls StartService and then SetGamesApi.
class AnalyticsFixture : public ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::sdk::AdMediation::Install(nullptr);
        // Pumps until nothing is left, so that SDK callbacks still queued from before do not
        // arrive in the middle of this test.
        while (engine::sdk::Pump() > 0) {
        }
        RequestManager::SetGamesApi("");
        RequestManager::DEV_MODE = false;
    }
    void TearDown() override {
        RequestManager::SetGamesApi("");
        RequestManager::DEV_MODE = false;
        ServicesFixture::TearDown();
        // Stopped after the base teardown, so the service can still answer while the scene is
        // being taken down.
        if (service) service->Stop();
    }
    // Looked up through the hub on each call, so it stays right after a relaunch has built new
    // managers. A reference kept by a test does not.
    AnalyticsManager& analytics() { return *hub->analyticsManager(); }
    /// A games service on a free port with a throw-away store.
    void StartService(int port = 0) {
        // Port 0 lets the system pick a free port, which service->port() then tells. Passing that
        // number later brings a service back at the same address.
        service = std::make_unique<games_service::Service>();
        games_service::Config c;
        c.port = port;
        // The store lives in memory, so a service started again begins without any sessions.
        c.dbPath = ":memory:";
        c.logRequests = false;
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(service->Start(c, error)) << error;
    }
    /// Frames until `done` holds, sleeping a little between them (network answers).
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 600) {
        // The default of 600 frames is 10 seconds of scene time and, with 5 ms of sleep each, at
        // least 3 seconds of real time for the network thread to answer.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            scene->Frame(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Checks once more, because the last frame may have brought the awaited answer.
        return done();
    }
    // Reads the bodies afresh on every call, in the order the store gives them. StartService must
    // have run before.
    std::vector<engine::Json> StoredSessions() {
        std::vector<engine::Json> out;
        for (auto& b : service->store().SessionBodies())
            out.push_back(engine::Json::parse(b));
        return out;
    }
    std::unique_ptr<games_service::Service> service;
};

TEST(SessionDocument, FieldsAreWrittenWithTheirNamesInTheirOrder) {
    AnalyticsManager::AppData a;
    a.device_key = "d-1";
    a.device_advertising_id = "ad-1";
    a.device_model = "Pixel Test";
    a.device_os_version = "Android 14";
    a.device_memory_size = 8000;
    a.device_processor_count = 8;
    a.device_processor_frequency = 2400;
    a.device_processor_type = "arm64";
    a.game_key = "gk";
    a.game_version = "0.1.0";
    a.game_ab_testing = "B";
    a.sdk_version = "1.40.0";
    a.session = std::make_unique<AnalyticsManager::SessionData>();
    auto& s = *a.session;
    s.key = "k-1";
    s.is_first = true;
    s.nb_start = 1, s.nb_win = 2, s.nb_lose = 3;
    s.playtime = 4000, s.time_load = 2, s.time_no_ads = 30, s.time_ads = 5;
    s.fps = 60, s.fps_no_ads = 61, s.fps_ads = 30;
    s.tenjin = {true, "a", "n", "c", "cn", "s", "r", "u", false, true};
    s.bundleID = "com.novra.popjoust";
    s.mmp = "ADJUST";
    s.mediation = "APPLOVIN";
    s.events = {{"interstitial_show", 2}, {"custom_event_0", 1}};
    s.games.push_back({3, 0.0f, "WIN", 1500});
    s.inApps.push_back({"noads", 2.5f, "FR"});
    s.ads_interstitial.push_back({0.5f, "FR", "NovraHouse", "u1", "np", "p", "c1"});
    const std::string fixture = std::string(PJ_TEST_SOURCE_DIR) + "/fixtures/session_document.json";
    auto want = nlohmann::ordered_json::parse(ReadFile(fixture));
    // Comparing the dumped text checks the order of the fields and the way numbers are written,
    // not just the values. Parsing and dumping the fixture first takes its own whitespace out of
    // the comparison.
    EXPECT_EQ(AnalyticsManager::ToJson(a).dump(1), want.dump(1));

    a.session.reset();
    EXPECT_TRUE(AnalyticsManager::ToJson(a)["session"].is_null()) << "between sessions";
}

// Ties go to the even neighbour, so 0.5 gives 0 while both 1.5 and 2.5 give 2. Other values go to
// the nearest integer. This is why a loading time of 2.5 seconds is reported as 2.
TEST(SessionDocument, HalvesRoundToEven) {
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},
                                            {2.4, 2}, {2.6, 3}, {0, 0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(AnalyticsManager::RoundHalfEven(in), out) << in;
}

TEST_F(AnalyticsFixture, TheDocumentOfARunFollowsTheFixtureOrderAndCountsLoadingFrames) {
    Boot();
    // Ten frames of a quarter second are the loading time: 2.5 s reports 2.
    Frames(9, 0.25);
    // 30 frames of 1/30 second make one second of play without ads, which gives the 30 fps and the
    // 1 second checked at the end.
    Frames(30, 1.0 / 30);
    auto doc = analytics().GetAppJson();
    auto want = nlohmann::ordered_json::parse(
        ReadFile(std::string(PJ_TEST_SOURCE_DIR) + "/fixtures/session_document.json"));
    // Only the names and their order are compared here, since the values of a live run differ from
    // those in the fixture.
    std::vector<std::string> got, expected;
    for (auto& [k, v] : doc.items())
        got.push_back(k);
    for (auto& [k, v] : want.items())
        expected.push_back(k);
    EXPECT_EQ(got, expected);
    got.clear(), expected.clear();
    for (auto& [k, v] : doc["session"].items())
        got.push_back(k);
    for (auto& [k, v] : want["session"].items())
        expected.push_back(k);
    EXPECT_EQ(got, expected);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(doc["session"]["key"].get<std::string>().size(), 36u);
    EXPECT_EQ(doc["session"]["mediation"], "APPLOVIN");
    EXPECT_EQ(doc["device_platform"], 2);

    // The times and frame rates are checked in the document the service received, so the session
    // has to be ended and delivered first.
    StartService();
    RequestManager::SetGamesApi(service->BaseUrl());
    analytics().SessionEnd();
    ASSERT_TRUE(FramesUntil([&] { return StoredSessions().size() == 1; }));
    auto s = StoredSessions()[0]["session"];
    EXPECT_EQ(s["time_load"], 2);
    EXPECT_EQ(s["fps_no_ads"], 30);
    EXPECT_EQ(s["time_no_ads"], 1);
    EXPECT_TRUE(s["is_first"].get<bool>());
}

TEST_F(AnalyticsFixture, GamesAreRecordedWithTheirOutcome) {
    Boot();
    auto& a = analytics();
    a.OnGameStarted(3);
    Frames(30, 0.1);
    a.OnGameFinished(true);
    auto s = a.GetSessionJson();
    ASSERT_EQ(s["games"].size(), 1u);
    EXPECT_EQ(s["games"][0]["level"], 3);
    EXPECT_EQ(s["games"][0]["status"], "WIN");
    EXPECT_EQ(s["games"][0]["score"], 0.0);
    // 30 frames of 0.1 second are 3000 ms. The tolerance of 150 ms allows for one and a half
    // frames at either end.
    EXPECT_NEAR(s["games"][0]["playtime"].get<int>(), 3000, 150);
    // nb_start counts the games still without a result, not all games begun: finishing moves this
    // one from the start count to the win count.
    EXPECT_EQ(s["nb_start"], 0);
    EXPECT_EQ(s["nb_win"], 1);

    a.OnGameStarted(4);
    Frames(10, 0.1);
    // Starting a game while another runs ends the recording of the first one. Level 4 keeps the
    // status START and its 1000 ms, and together with level 5 makes two games without a result.
    a.OnGameStarted(5);
    s = a.GetSessionJson();
    ASSERT_EQ(s["games"].size(), 3u);
    EXPECT_EQ(s["games"][1]["status"], "START");
    EXPECT_NEAR(s["games"][1]["playtime"].get<int>(), 1000, 150);
    EXPECT_EQ(s["nb_start"], 2);
    // Applies to the game started last, at index 2. The unfinished level 4 keeps its status.
    a.OnGameFinished(false);
    EXPECT_EQ(a.GetSessionJson()["nb_lose"], 1);
    EXPECT_EQ(a.GetSessionJson()["games"][2]["status"], "LOSE");
}

TEST_F(AnalyticsFixture, CustomEventKeysOutsideZeroToFifteenAreIgnored) {
    Boot();
    auto& a = analytics();
    // Values just outside each end of the range, and one far beyond it. Comparing the whole map
    // below shows that they leave no entry at all, not even one with a count of 0.
    for (int k : {16, -1, 100})
        a.AddCustomEvent(k);
    // The second argument is the amount to add, so two calls with 2 give 4. Without it a call adds
    // 1.
    a.AddCustomEvent(3, 2);
    a.AddCustomEvent(3, 2);
    a.AddCustomEvent(0);
    a.AddCustomEvent(15);
    std::map<std::string, int> want{
        {"custom_event_0", 1}, {"custom_event_15", 1}, {"custom_event_3", 4}};
    EXPECT_EQ(a.GetSession().events, want);
}

TEST_F(AnalyticsFixture, APauseEndsTheSessionWithTheRunningGameAndTheResumeStartsAnother) {
    StartService();
    RequestManager::SetGamesApi(service->BaseUrl());
    Boot();
    auto& a = analytics();
    const std::string firstKey = a.GetSession().key;
    a.OnGameStarted(2);
    Frames(20, 0.1);
    // The pause must close the session at once, because the system may never bring the game back
    // to the front.
    scene->SetPaused(true);
    EXPECT_FALSE(a.HasSession());
    scene->SetPaused(false);
    ASSERT_TRUE(a.HasSession());
    EXPECT_NE(a.GetSession().key, firstKey);
    // The game was recorded in the session that ended with the pause, so finishing it now must add
    // neither a game nor a win to the new one.
    a.OnGameFinished(true);
    EXPECT_TRUE(a.GetSession().games.empty()) << "the game went with the old session";
    EXPECT_EQ(a.GetSession().nb_win, 0);

    ASSERT_TRUE(FramesUntil([&] { return StoredSessions().size() == 1; }));
    auto posted = StoredSessions()[0]["session"];
    EXPECT_EQ(posted["key"], firstKey);
    ASSERT_EQ(posted["games"].size(), 1u);
    // The session was sent while the game was still running, so it is posted without a result and
    // with the 20 frames of 0.1 second played so far.
    EXPECT_EQ(posted["games"][0]["status"], "START");
    EXPECT_NEAR(posted["games"][0]["playtime"].get<int>(), 2000, 150);
    EXPECT_EQ(posted["nb_start"], 1);
}

TEST_F(AnalyticsFixture, TheFirstFrameAfterAPauseIsNotAFrameOfPlay) {
    Boot();
    auto& a = analytics();
    Frames(30, 0.1);
    scene->SetPaused(true);
    scene->SetPaused(false);
    // If this frame counted, 11 frames over 31 seconds would pull the rate far below 1. Left out,
    // the ten frames of 0.1 second that follow give exactly 10.
    Frames(1, 30.0);  // however long the way back took, and whatever the clock says
    Frames(10, 0.1);
    EXPECT_EQ(a.GetFpsNoAds(), 10);
}

TEST_F(AnalyticsFixture, RefusedAnalyticsConsentSendsAndKeepsNothing) {
    StartService();
    RequestManager::SetGamesApi(service->BaseUrl());
    Boot();
    // Consent is withdrawn after the session has begun, so the refusal has to be respected when
    // the session ends as well as at the start.
    data().SetGdprAnalytics(false);
    analytics().OnGameStarted(1);
    analytics().SessionEnd();
    // Gives a request that was wrongly sent the time to reach the service before the store is
    // checked.
    Frames(30);
    EXPECT_EQ(analytics().outbox().Count(), 0u);
    EXPECT_TRUE(StoredSessions().empty());
}

TEST_F(AnalyticsFixture, SessionsWrittenWhileTheServiceIsDownArriveOnceAndInOrder) {
    // A port that answers nothing: the service is started to learn a free port, then stopped.
    StartService();
    const int port = service->port();
    service->Stop();
    service.reset();
    RequestManager::SetGamesApi("http://127.0.0.1:" + std::to_string(port));
    Boot();
    auto& a = analytics();
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        keys.push_back(a.GetSession().key);
        a.OnGameStarted(i + 1);
        a.SessionEnd();
        // Waits until the request has failed. The two frames after it let the completion reach the
        // analytics before the next session starts.
        ASSERT_TRUE(
            FramesUntil([&] { return engine::web::SceneClient(*scene).PendingCount() == 0; }));
        Frames(2);
        // SessionEnd leaves no session open, so the next one is started by hand, with a key of its
        // own.
        a.SessionStart();
    }
    EXPECT_EQ(a.outbox().Count(), 3u) << "kept while the service is down";

    // The same port as before, so the address given to the RequestManager works again.
    StartService(port);
    keys.push_back(a.GetSession().key);
    a.SessionEnd();  // the next session end sends the waiting ones, oldest first
    // Both conditions are needed: the service stores a document before its answer comes back and
    // lets the outbox drop its copy.
    ASSERT_TRUE(
        FramesUntil([&] { return StoredSessions().size() == 4 && a.outbox().Count() == 0; }));
    // More frames after everything has arrived, so that a document sent twice would show up as an
    // extra entry.
    Frames(30);
    std::vector<std::string> got;
    for (auto& d : StoredSessions())
        got.push_back(d["session"]["key"]);
    EXPECT_EQ(got, keys);
    std::vector<int> levels;
    for (auto& d : StoredSessions())
        levels.push_back(
            d["session"]["games"].empty() ? 0 : d["session"]["games"][0]["level"].get<int>());
    // The fourth session ended without a game, which the loop above turns into 0. The first three
    // carry the levels 1 to 3 in the order they were played.
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(AnalyticsFixture, WaitingSessionsAreSentAtTheNextStart) {
    StartService();
    const int port = service->port();
    service->Stop();
    service.reset();
    RequestManager::SetGamesApi("http://127.0.0.1:" + std::to_string(port));
    Boot();
    const std::string key = analytics().GetSession().key;
    analytics().SessionEnd();
    ASSERT_TRUE(FramesUntil([&] { return engine::web::SceneClient(*scene).PendingCount() == 0; }));
    Frames(2);
    ASSERT_EQ(analytics().outbox().Count(), 1u);
    StartService(port);
    // The outbox is kept on disk, so the new run finds the document the previous one could not
    // deliver and sends it without waiting for a session end.
    Relaunch();
    ASSERT_TRUE(FramesUntil([&] { return StoredSessions().size() == 1; }));
    EXPECT_EQ(StoredSessions()[0]["session"]["key"], key);
    // Waited for separately, because the copy on disk is dropped only once the answer has come
    // back, which is after the service stored it.
    ASSERT_TRUE(FramesUntil([&] { return analytics().outbox().Count() == 0; }));
}

TEST_F(AnalyticsFixture, AnErrorAnswerOrNoAnswerKeepsTheDocumentForLater) {
    StartService();
    struct Case {
        std::string api;
        const char* what;
    };
    // A path the service does not know answers 404; a closed port answers nothing.
    for (const Case& c : {Case{service->BaseUrl() + "/elsewhere", "HTTP error"},
                          Case{"http://127.0.0.1:1", "no connection"}}) {
        SCOPED_TRACE(c.what);
        RequestManager::SetGamesApi(c.api);
        Boot();
        analytics().SessionEnd();
        // Waits for the request to finish, whether with an error answer or a refused connection,
        // so that the outbox is checked after the outcome is known.
        ASSERT_TRUE(
            FramesUntil([&] { return engine::web::SceneClient(*scene).PendingCount() == 0; }));
        Frames(2);
        EXPECT_EQ(analytics().outbox().Count(), 1u);
        EXPECT_TRUE(StoredSessions().empty());
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
        // The waiting document outlives the scene. Without removing it, the second case would find
        // two documents instead of one.
        std::filesystem::remove_all(dataDir + "/outbox");
    }
}

TEST(SessionOutboxCaps, TheOldestDocumentsGoFirstWhenACapIsReached) {
    struct Case {
        size_t maxDocs, maxBytes, bodyBytes;
        int added;
        std::vector<int> kept;
    };
    // With a count cap of 3, five documents lose the two oldest. With a cap of 1000 bytes, two
    // documents of 400 fit but three would take 1200, so 2 and 3 remain.
    const Case cases[] = {
        {3, 1 << 20, 10, 5, {2, 3, 4}},  // count cap
        {100, 1000, 400, 4, {2, 3}},     // byte cap
        {100, 1000, 1200, 1, {}},        // one document above the byte cap is not kept
    };
    for (const Case& c : cases) {
        std::string dir = testing_support::TempDir("outbox");
        orlune::SessionOutbox box(dir, c.maxDocs, c.maxBytes);
        for (int i = 0; i < c.added; ++i) {
            // Each body is its index padded with spaces to the wanted size, so stoi can read back
            // which documents were kept.
            std::string body = std::to_string(i);
            body.resize(c.bodyBytes, ' ');
            box.Add(body);
        }
        std::vector<int> kept;
        for (const std::string& p : box.Paths())
            kept.push_back(std::stoi(ReadFile(p)));
        EXPECT_EQ(kept, c.kept) << c.maxDocs << " " << c.maxBytes;
        EXPECT_LE(box.Bytes(), c.maxBytes);
    }
}

TEST_F(AnalyticsFixture, UrlsUseTheProductionBaseUnlessTheDevelopmentModeIsOn) {
    RequestManager::URL_PROD = "https://api.example/v";
    RequestManager::URL_DEV = "http://dev.example/v";
    struct Case {
        bool dev, prod;
        const char* want;
    };
    // The development address is used only when the mode is on and the call does not ask for
    // production. An address is the base, then "6/", then the path, which is why the bases end in
    // "/v".
    for (const Case c : {Case{false, false, "https://api.example/v6/ads/x"},
                         Case{false, true, "https://api.example/v6/ads/x"},
                         Case{true, true, "https://api.example/v6/ads/x"},
                         Case{true, false, "http://dev.example/v6/ads/x"}}) {
        RequestManager::DEV_MODE = c.dev;
        EXPECT_EQ(RequestManager::GetUrlEmptyStatic("ads/x", c.prod), c.want) << c.dev << c.prod;
    }
    RequestManager::DEV_MODE = false;
    RequestManager::URL_DEV = "http://127.0.0.1:8787/v";
    // The plain host, the host with a slash and the full base all lead to the same address. An
    // empty value clears the base, so just "6/s" is left and HasApi is false.
    const std::pair<const char*, const char*> apis[] = {
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787/v6/s"},
        {"http://127.0.0.1:8787/", "http://127.0.0.1:8787/v6/s"},
        {"http://127.0.0.1:8787/v", "http://127.0.0.1:8787/v6/s"},
        {"", "6/s"}};
    for (auto [api, want] : apis) {
        RequestManager::SetGamesApi(api);
        EXPECT_EQ(RequestManager::GetUrlEmptyStatic("s"), want) << api;
        EXPECT_EQ(RequestManager::HasApi(), *api != 0);
    }
}

TEST_F(AnalyticsFixture, CrossPromotionUrlsCarryTheBaseThenThePromotedGame) {
    orlune::NovraConfig::SetPatch({{"gameNovraId", "gk"}});
    Boot();
    RequestManager::URL_PROD = "https://api.example/v";
    data().SetPlayerSample("B");
    Relaunch();  // the A/B service reads the stored sample once a run
    // Fetched after the relaunch, since that builds the managers anew.
    auto* box = orlune::BaseManager::crossPromo();
    ASSERT_NE(box, nullptr);
    auto* utils = box->utilsAds.Alive();
    ASSERT_NE(utils, nullptr);
    const std::string base =
        "https://api.example/v6/ads/display?&game_key=gk&game_version=" +
        engine::device::AppVersion() +
        "&game_ab_testing=B&device_platform=2&device_key=" + hub->requestManager()->GetDeviceKey() +
        "&device_advertising_id=";
    EXPECT_EQ(utils->GetUrl("display"), base);
    // The three numbers differ, so swapping two fields would show: they are given as game 3, video
    // 5 and device 4, while the address lists the device before the video.
    box->ad = orlune::AdJson{"k", 3, 5, 4, "", "", ""};
    EXPECT_EQ(utils->GetUrl("display"),
              base + "&ads_game_key=k&ads_game_id=3&ads_device_id=4&ads_video_id=5");
    EXPECT_FALSE(box->boxShown());
}

TEST_F(AnalyticsFixture, CrossPromotionGetsAGameOrNoneAndTheGameGoesOn) {
    orlune::NovraConfig::SetPatch({{"gameNovraId", "gk"}});
    StartService();
    Boot();
    auto* utils = orlune::BaseManager::crossPromo()->utilsAds.Alive();
    struct Case {
        std::string api;
        bool answered;
    };
    for (const Case& c :
         {Case{service->BaseUrl(), true}, Case{"http://127.0.0.1:1", false}, Case{"", false}}) {
        SCOPED_TRACE(c.api);
        RequestManager::SetGamesApi(c.api);
        int calls = 0;
        std::optional<orlune::AdJson> got;
        // The callback gets an empty optional when there is no game to promote, and it must run in
        // that case too, or whoever waits for it would never go on.
        utils->RequestAd([&](const std::optional<orlune::AdJson>& ad) {
            ++calls;
            got = ad;
        });
        ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
        // The answer must come exactly once, whether from the service, from a failed connection or
        // without any address set.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got.has_value(), c.answered);
        if (got) {
            EXPECT_FALSE(got->name.empty());
        }
    }
    // Text that is not JSON, a field of the wrong type and an array in place of an object all give
    // an empty result instead of an exception.
    EXPECT_FALSE(orlune::JsonToObject<orlune::AdJson>("not json").has_value());
    EXPECT_FALSE(orlune::JsonToObject<orlune::AdJson>(R"({"game_id": "three"})").has_value());
    EXPECT_FALSE(orlune::JsonToObject<orlune::AdJson>("[1]").has_value());
}

TEST_F(AnalyticsFixture, CompletionsAreDeliveredOnePerFrame) {
    Boot();
    auto* rq = hub->requestManager();
    std::vector<int64_t> frames;
    // All three requests are made in the same frame and have no service to go to, so they are
    // ready together. Only the delivery can spread them over consecutive frames.
    for (int i = 0; i < 3; ++i)
        rq->SendGet("offline-" + std::to_string(i), [&](const std::optional<std::string>& t) {
            EXPECT_FALSE(t.has_value());
            frames.push_back(engine::Time::frameCount());
        });
    Frames(5);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], frames[0] + 1);
    EXPECT_EQ(frames[2], frames[1] + 1);
}
