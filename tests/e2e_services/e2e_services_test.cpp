// The services end to end against the local games service: a scripted run of the game's
// states in this process, and the real binary posting its session at quit.
#include <chrono>
#include <thread>

#include <cstdio>
#include <set>

#include "core/data_manager.h"
#include "core/game.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/sdk/sdk_common.h"
#include "platform/web/web.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/request_manager.h"
#include "services/services_fixture.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/store.h"

using popjoust::Game;

PJ_REGISTER(RecordingMmp, orlune::MmpBaseManager) {}

// Pairs the services fixture with a real games service running inside the test process. The store
// starts empty for each test, so the session counts checked below are exact totals.
class EndToEnd : public ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::sdk::AdMediation::Install(nullptr);
        // Pump is repeated until it reports nothing more, so work queued before this point is not
        // left over for the test.
        while (engine::sdk::Pump() > 0) {
        }
        games_service::Config c;
        // Port 0 lets the system choose a free port, so the tests ask BaseUrl() for the address.
        // The database lives in memory and goes with the service.
        c.port = 0;
        c.dbPath = ":memory:";
        c.logRequests = false;
        std::string error;
        ASSERT_TRUE(service.Start(c, error)) << error;
    }
    void TearDown() override {
        // The address is set on the class and would carry over to the next test. The service stops
        // last, so it still listens while the base fixture is torn down.
        orlune::RequestManager::SetGamesApi("");
        ServicesFixture::TearDown();
        service.Stop();
    }
    // Parses the stored bodies afresh on each call, so call it again after another run to see what
    // that run added.
    std::vector<engine::Json> Sessions() {
        std::vector<engine::Json> out;
        for (auto& b : service.store().SessionBodies())
            out.push_back(engine::Json::parse(b));
        return out;
    }
    games_service::Service service;
};

TEST_F(EndToEnd, AScriptedRunStoresOneSessionWithTheLevelsPlayed) {
    // PJ_GAMES_API sends the run to a games service of one's own as well (to look at it).
    const char* extra = std::getenv("PJ_GAMES_API");
    // With the variable set, the run goes to that address and the local store gets nothing, which
    // is why the checks on the store are left out further down.
    orlune::RequestManager::SetGamesApi(extra ? extra : service.BaseUrl());
    ASSERT_TRUE(orlune::NovraBootstrapper::ExecuteNovraManager());
    ASSERT_TRUE(engine::LoadScene(*scene, "Scenes/Game"));
    Frames(5);
    Game* game = Game::instance();
    ASSERT_NE(game, nullptr);
    struct Step {
        Game::States outcome;
        double seconds;
    };
    // Win, lose, win: the first pair shows the level moving on and the second shows it staying.
    const Step script[] = {
        {Game::States::Win, 2.0}, {Game::States::Lose, 1.0}, {Game::States::Win, 3.0}};
    std::vector<std::pair<int, std::string>> played;
    for (const Step& s : script) {
        game->SetState(Game::States::Home);
        Frames(2);
        orlune::NovraManager* hub = orlune::NovraManager::instance();
        // Read before the outcome is set, because a win changes the level and the session must
        // name the one that was played.
        const int level = game->dataManager()->GetLevel();
        game->SetState(Game::States::Playing);
        // Sixty frames stand for one second, so 2.0 becomes 120 frames and should be stored as
        // about 2000 ms of play.
        Frames(static_cast<int>(s.seconds * 60));
        game->SetState(s.outcome);
        Frames(2);
        played.push_back({level, s.outcome == Game::States::Win ? "WIN" : "LOSE"});
        ASSERT_TRUE(hub);
        if (s.outcome == Game::States::Win) {
            // The win screen's rewarded ad, watched to the end.
            bool granted = false;
            // The callback writes to a local of this block, so the ad has to be closed and its
            // answer delivered before the block ends.
            ASSERT_TRUE(hub->adsManager()->ShowRewarded([&](bool g) { granted = g; }));
            Frames(1);
            auto* sim = engine::sdk::SimulatedAdMediation::Current();
            sim->Advance(sim->settings().adSeconds);
            Frames(1);
            ASSERT_TRUE(sim->TapClose());
            Frames(3);
            EXPECT_TRUE(granted);
        }
    }
    scene->Quit();
    // Waits up to five seconds for requests still under way; without it the store could be read
    // before the session arrives.
    engine::web::SceneClient(*scene).Drain(5.0);

    if (extra) return;
    auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    auto s = sessions[0]["session"];
    EXPECT_EQ(s["ads_rewarded"].size(), 2u);
    EXPECT_EQ(s["events"]["rewarded_show"], 2);
    ASSERT_EQ(s["games"].size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s["games"][i]["level"], played[i].first);
        EXPECT_EQ(s["games"][i]["status"], played[i].second);
        // Playtime is stored in milliseconds. The margin of 100 is six frames at 60 per second,
        // room for the frames around each change of state.
        EXPECT_NEAR(s["games"][i]["playtime"].get<int>(), script[i].seconds * 1000, 100);
    }
    EXPECT_EQ(s["nb_win"], 2);
    EXPECT_EQ(s["nb_lose"], 1);
    // Three games were entered, but each one ended in a win or a loss.
    EXPECT_EQ(s["nb_start"], 0);
    EXPECT_EQ(played[1].first, played[0].first + 1) << "a win moves to the next level";
    EXPECT_EQ(played[2].first, played[1].first) << "a loss replays it";
}

TEST_F(EndToEnd, TheBinaryPostsItsSessionAtQuitAndAnUnreachableServiceLeavesItInTheOutbox) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_NE(bin, nullptr);
    std::string dir = testing_support::TempDir("e2e");
    // Runs the binary to its end and returns the shell's status. All runs share one data folder,
    // which is how a document left by one reaches the next.
    auto run = [&](const std::string& api) {
        std::string cmd = std::string(bin) + " --headless --frames 90 --data-dir " + dir +
                          " --games-api " + api + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    // First run: nothing listens there; the document waits in the outbox.
    ASSERT_EQ(run("http://127.0.0.1:1"), 0);
    size_t waiting = 0;
    // Iterating throws if the folder does not exist, so the first run must have made it. Only
    // .json files are counted.
    for (auto& e : std::filesystem::directory_iterator(dir + "/outbox"))
        waiting += e.path().extension() == ".json";
    EXPECT_EQ(waiting, 1u);
    // Second run: the waiting document goes first, then this run's, at quit at the latest.
    ASSERT_EQ(run(service.BaseUrl()), 0);
    auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (auto& d : sessions) {
        EXPECT_EQ(d["device_platform"], 2);
        EXPECT_EQ(d["session"]["mediation"], "APPLOVIN");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/outbox"));
    // A third run adds its own and nothing twice.
    ASSERT_EQ(run(service.BaseUrl()), 0);
    sessions = Sessions();
    ASSERT_EQ(sessions.size(), 3u);
    std::set<std::string> keys;
    // Three distinct keys rule out an old session sent again in place of a new one, which a count
    // of three alone would not show.
    for (auto& d : sessions)
        keys.insert(d["session"]["key"].get<std::string>());
    EXPECT_EQ(keys.size(), 3u);
}

TEST_F(EndToEnd, TheBotsGamesArriveAsOneSessionWithTheLinesItPrinted) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_NE(bin, nullptr);
    std::string dir = testing_support::TempDir("e2e_bot");
    // Only the error stream is dropped here; standard output goes through the pipe to be read.
    std::string cmd = std::string(bin) + " --headless --autoplay --levels 3 --seed 3 --data-dir " +
                      dir + " --games-api " + service.BaseUrl() + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<int, std::string>> printed;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        int level = 0;
        char result[8] = {};
        // The boss number is read but not stored, so sscanf does not count it and a full match
        // gives 2. A line such as "level=4 boss=0 result=WIN" gives 4 and WIN; other lines are
        // skipped. The width 7 leaves room for the terminator in result.
        if (std::sscanf(line, "level=%d boss=%*d result=%7s", &level, result) == 2)
            printed.push_back({level, result});
    }
    // pclose waits for the process to end, so whatever it posts while quitting has been sent
    // before the store is read.
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(printed.size(), 3u);
    auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    auto s = sessions[0]["session"];
    ASSERT_EQ(s["games"].size(), printed.size());
    int wins = 0;
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s["games"][i]["level"], printed[i].first);
        EXPECT_EQ(s["games"][i]["status"], printed[i].second);
        wins += printed[i].second == "WIN";
    }
    EXPECT_EQ(s["nb_win"], wins);
    EXPECT_EQ(s["nb_lose"], 3 - wins);
}
