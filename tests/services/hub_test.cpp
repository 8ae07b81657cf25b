/*
 * Tests the service hub as a whole: how it is created from its template, how it counts launches
 * and games, and which events its managers send. The fixture boots the hub, relaunches it over the
 * same preferences and offers a recorder in place of a real attribution SDK. Most checks compare
 * stored counters with the events seen by the recorder and by analytics. Counters are kept in
 * preferences, so tests write to these directly to set up a history.
 */
#include "platform/reflect/type_registry.h"
#include "services/analytics_manager.h"
#include "platform/sdk/ad_mediation.h"
#include "services_fixture.h"

PJ_REGISTER(RecordingMmp, orlune::MmpBaseManager) {}

using orlune::NovraManager;

// Lower order values run first, so the hub at -20 comes before the data, analytics, attribution
// and vibration managers at -15, and sound at -10 comes last.
TEST_F(ServicesFixture, ServicesRunInTheirGroupsWhateverTheirPlaceInTheTemplate) {
    struct Row {
        const char* node;
        int order;
    };
    const Row rows[] = {{"NovraDataManager", -15},
                        {"AnalyticsManager", -15},
                        {"MmpManager", -15},
                        {"VibrationManager", -15},
                        {"SoundManager", -10}};
    // Listed backwards in the template: creation must still follow the groups.
    engine::Json j = HubTemplate(false);
    std::reverse(j["children"].begin(), j["children"].end());
    root = engine::InstantiateJson(j, "NovraManager");
    hub = NovraManager::instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->ExecutionOrder(), -20);
    for (const Row& r : rows) {
        engine::SceneObject* n = root->Find(r.node);
        ASSERT_NE(n, nullptr) << r.node;
        // With exactly one component on the node, components()[0] below is certain to be the
        // service itself.
        ASSERT_EQ(n->components().size(), 1u) << r.node;
        EXPECT_EQ(n->components()[0]->ExecutionOrder(), r.order) << r.node;
    }
    // Each service found the hub and the data store it relies on when it was created.
    EXPECT_NE(hub->dataManager(), nullptr);
    EXPECT_NE(hub->analyticsManager(), nullptr);
    EXPECT_NE(hub->mmpManager(), nullptr);
    EXPECT_NE(hub->vibrationManager(), nullptr);
    ASSERT_NE(hub->soundManager(), nullptr);
    ASSERT_NE(hub->soundManager()->resources(), nullptr);
    EXPECT_EQ(hub->soundManager()->resources()->object().name, "SoundResourcesManager");
    EXPECT_FALSE(hub->soundManager()->resources()->effects.empty());
    EXPECT_TRUE(data().HasKey(orlune::NovraDataManager::TIMESTAMP));
    EXPECT_TRUE(root->persistent);
}

TEST_F(ServicesFixture, ASecondHubDestroysItselfAndTheFirstStaysInCharge) {
    // Capture starts before Boot so that the first hub's initialise line is counted too; the total
    // of 1 then shows that the second hub never got that far.
    engine::log::SetCapture(true);
    Boot();
    engine::Ref<orlune::SoundManager> firstSound = hub->soundManager();
    size_t roots = scene->roots().size();
    engine::InstantiateJson(HubTemplate(false), "NovraManager");
    // The surplus hub is given a frame to go away before the root objects are counted again.
    Frames(1);
    EXPECT_EQ(NovraManager::instance(), hub);
    EXPECT_EQ(hub->soundManager(), firstSound.Alive());
    EXPECT_EQ(scene->roots().size(), roots);
    int inits = 0;
    for (auto& l : engine::log::TakeCaptured())
        inits += l.find("[Orlune] NovraManager : Initialize !") != std::string::npos;
    EXPECT_EQ(inits, 1);
    // The bootstrapper never makes a second one either.
    EXPECT_TRUE(orlune::NovraBootstrapper::ExecuteNovraManager());
    EXPECT_EQ(scene->roots().size(), roots);
}

TEST_F(ServicesFixture, LaunchesAreCountedOncePerRun) {
    Boot();
    EXPECT_EQ(hub->GetPlayerLaunchCount(), 1);
    EXPECT_TRUE(hub->IsFirstTimeAppLaunched());
    Frames(5);
    EXPECT_EQ(hub->GetPlayerLaunchCount(), 1);
    // Only a relaunch raises the count, to 2; the five frames before it left it at 1. The
    // first-launch answer turns false along with it.
    Relaunch();
    EXPECT_EQ(hub->GetPlayerLaunchCount(), 2);
    EXPECT_FALSE(hub->IsFirstTimeAppLaunched());
}

TEST_F(ServicesFixture, TheTwentiethLaunchAloneSendsItsEventOnceAttributionStarts) {
    // Attribution starts when the ad SDK says it is ready: keep it silent here.
    engine::sdk::SimulatedAdMediation::Current()->settings().neverAnswer = true;
    // Relaunch adds one to the stored value, so these runs are launches 19, 20 and 21. Only the
    // middle one sends the event, which shows an exact match and not a threshold.
    for (int previous : {18, 19, 20}) {
        SCOPED_TRACE(previous);
        engine::Prefs::Get().SetInt("NOVRA_PLAYER_LAUNCH_COUNT1", previous);
        Relaunch();
        ASSERT_NE(recorder, nullptr);
        EXPECT_TRUE(recorder->events.empty()) << "nothing before the attribution SDKs start";
        // Init is called by hand in place of the ad SDK's ready answer. The launch event has been
        // waiting for it and reaches the recorder now.
        hub->mmpManager()->Init();
        EXPECT_EQ(recorder->inits, 1);
        std::vector<std::string> want;
        if (previous + 1 == 20) want = {"20_game_launch"};
        EXPECT_EQ(recorder->events, want);
    }
    // Drops the silenced ad SDK so that its neverAnswer setting does not leak into other tests.
    engine::sdk::AdMediation::Install(nullptr);
}

// HasGameStarted guards both calls, so repeats change no counter. Of the five finish and three
// start calls here, two games are counted, one of them won.
TEST_F(ServicesFixture, GameStartAndFinishArePaired) {
    Boot();
    hub->OnGameFinished(true);  // no game running: ignored
    EXPECT_EQ(data().GetLevelPlayed(), 0);
    hub->OnGameStarted(3);
    hub->OnGameStarted(3);  // already running: ignored
    EXPECT_EQ(data().GetPlayerGameCount(), 1);
    ASSERT_NE(hub->analyticsManager()->openGame(), nullptr);
    EXPECT_EQ(hub->analyticsManager()->openGame()->level, 3);
    hub->OnGameFinished(false);
    hub->OnGameFinished(false);
    EXPECT_EQ(data().GetLevelPlayed(), 1);
    EXPECT_EQ(data().GetLevelWon(), 0);
    EXPECT_FALSE(hub->HasGameStarted);
    hub->OnGameStarted(4);
    hub->OnGameFinished(true);
    EXPECT_EQ(data().GetPlayerGameCount(), 2);
    EXPECT_EQ(data().GetLevelPlayed(), 2);
    EXPECT_EQ(data().GetLevelWon(), 1);
    // The milestone belongs to the first finished game alone; the second sends only
    // novra_level_finished. Analytics gets the milestone under a novra_ prefix, ahead of the
    // finish event of the same game.
    EXPECT_EQ(recorder->events, std::vector<std::string>{"1_level_played"});
    EXPECT_EQ(AnalyticsEvents(),
              (std::vector<std::string>{"novra_1_level_played", "novra_level_finished",
                                        "novra_level_finished"}));
}

TEST_F(ServicesFixture, MilestoneEventsCarryTheirExactNames) {
    Boot();
    auto& d = data();
    // One more than the last milestone of 20, so the extra call shows that nothing is sent in
    // between or after. The eight rewarded ads below go one past 7 in the same way.
    for (int i = 0; i < 21; ++i)
        d.IncrementInterstitialsNb();
    for (int i = 0; i < 8; ++i)
        d.IncrementRewardedsNb();
    for (int i = 0; i < 5; ++i)
        d.IncrementLevelPlayed(i != 1);  // four wins out of five
    const std::vector<std::string> want = {
        "10_interstitials_watched", "15_interstitials_watched", "20_interstitials_watched",
        "2_rewardeds_watched",      "5_rewardeds_watched",      "7_rewardeds_watched",
        "1_level_played",           "3_level_reached",          "5_level_played"};
    EXPECT_EQ(recorder->events, want);
    std::vector<std::string> analytics;
    // The finish event is no milestone and has no twin at the attribution SDK, so it is left out
    // before the two lists are compared.
    for (auto& e : AnalyticsEvents())
        if (e != "novra_level_finished") analytics.push_back(e);
    std::vector<std::string> twins;
    for (auto& e : want)
        twins.push_back("novra_" + e);
    EXPECT_EQ(analytics, twins);
    EXPECT_EQ(d.GetLevelPlayed(), 5);
    EXPECT_EQ(d.GetLevelWon(), 4);
}

TEST_F(ServicesFixture, FreshInstallDefaultsAndSwitches) {
    Boot();
    auto& d = data();
    EXPECT_TRUE(d.GetSoundEffect());
    EXPECT_TRUE(d.GetSoundMusic());
    EXPECT_TRUE(d.GetVibration());
    EXPECT_TRUE(d.GetAdsShow());
    EXPECT_EQ(d.GetLanguage(), "EN");
    EXPECT_TRUE(d.GetGdprAds());
    EXPECT_TRUE(d.GetGdprAnalytics());
    // The settings panel's version label draws the sample when it is created; with no test
    // configured that stores "" for good.
    EXPECT_EQ(d.GetPlayerSample(), "");
    EXPECT_TRUE(d.HasPlayerSample());
    d.ToggleSoundMusic();
    EXPECT_FALSE(d.GetSoundMusic());
    // The toggle is written to the preferences at once, as 0. The fallback of -1 tells a stored
    // off from a key that was never written.
    EXPECT_EQ(engine::Prefs::Get().GetInt("SOUNDMUSIC1", -1), 0);
    // Any stored value but 1 reads as off.
    engine::Prefs::Get().SetInt("VIBRATION1", 2);
    EXPECT_FALSE(d.GetVibration());
    d.BuyAdsShow();
    EXPECT_FALSE(d.GetAdsShow());
    d.SetBlueFernRevenue({{"BANNER_net_FR", 0.00002}});
    EXPECT_DOUBLE_EQ(d.GetBlueFernRevenue().at("BANNER_net_FR"), 0.00002);
    engine::Prefs::Get().SetString("BLUEFERN_REVENUE1", "{broken");
    // Stored text that does not parse reads as an empty map, so a damaged preference costs the
    // saved revenue but does not fail the call.
    EXPECT_TRUE(d.GetBlueFernRevenue().empty());
}

TEST_F(ServicesFixture, TheFirstLaunchTimeIsWrittenOnce) {
    Boot();
    int first = engine::Prefs::Get().GetInt("TIMESTAMP1", 0);
    EXPECT_NEAR(first, orlune::NovraDataManager::GetTimestamp(), 2);
    // Moving the stored time back by 100 makes a rewrite visible: a relaunch that wrote the
    // current time again would undo the shift, and the difference would be near 0 instead of 100.
    // The tolerance of 2 allows for the clock advancing during the test.
    engine::Prefs::Get().SetInt("TIMESTAMP1", first - 100);
    Relaunch();
    EXPECT_EQ(engine::Prefs::Get().GetInt("TIMESTAMP1", 0), first - 100);
    EXPECT_NEAR(data().GetDiffTimestamp(), 100, 2);
}
