/*
 * Runs the ad manager in a real scene against a simulated ad SDK and checks when ads appear, when
 * the game freezes and which callbacks run. A typical test calls Start with configuration
 * overrides, then ArmInterstitials so that pacing no longer holds the ad back, then a show call.
 * The SDK's answers reach the manager as frames run, so tests step frames after a show or a close
 * before checking its effects. The time scale, the stored preferences and the hooks on AdsManager
 * are shared by the whole process, which is why some tests put them back or clear them between
 * cases.
 */
#include <fstream>

#include "platform/reflect/type_registry.h"

#include "ads_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

using orlune::AdsManager;

PJ_REGISTER(RecordingMmp, orlune::MmpBaseManager) {}

TEST_F(AdsFixture, TheShippedConfigurationStartsEveryFormatWithAMinuteBetweenInterstitials) {
    Start();
    EXPECT_TRUE(ads->enabledInterstitial());
    EXPECT_TRUE(ads->enabledRewarded());
    EXPECT_TRUE(ads->enabledBanner());
    EXPECT_FLOAT_EQ(ads->InterstitialInterval(), 60.0f);
    EXPECT_EQ(recorder->inits, 1) << "attribution starts on the ad SDK's initialised notification";
    EXPECT_FALSE(ads->bannerHidden()) << "BannerDisplayOnInit";
    EXPECT_EQ(Event("banner_show"), 1);
}

TEST_F(AdsFixture, WithoutAdUnitsNothingStartsAndEveryRequestAnswersAtOnce) {
    // Capture has to be on before Start, because the warning is logged while the manager
    // initialises.
    engine::log::SetCapture(true);
    Start({{"AndroidInterstitial", ""}, {"AndroidRewarded", ""}, {"AndroidBanner", ""}});
    bool warned = false;
    for (auto& l : engine::log::TakeCaptured())
        warned |= l.find("[Orlune][CONFIG][Ads] not init") != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_EQ(recorder->inits, 0);
    // No frame runs between these calls and the check, so both continuations must have run inside
    // ShowInterstitial itself. A false result therefore means "no ad, already continued", and the
    // caller must not continue a second time.
    int ran = 0;
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }));
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, 0, true));
    EXPECT_EQ(ran, 2);
    // Collecting the answers in a vector checks the number of calls as well as the value: no
    // answer, or a second one, would fail the comparison.
    std::vector<bool> got;
    EXPECT_FALSE(ads->ShowRewarded([&](bool g) { got.push_back(g); }));
    EXPECT_EQ(got, std::vector<bool>{false});
}

// Follows the pacing through two intervals of 20 seconds. Initialisation sets the delay, the first
// request is turned down, a show succeeds after 20.5 seconds, and closing that ad sets the delay
// to 20 again.
TEST_F(AdsFixture, TheFirstRequestOnlyArmsThenPacingHoldsUntilTheIntervalPasses) {
    Start({{"InterstitialInterval", 20.0}});
    int ran = 0;
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; })) << "first request of the run";
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(ads->IsInterstitial()) << "the delay set at initialisation still runs";
    EXPECT_TRUE(ads->IsInterstitial(true)) << "force ignores the delay";
    Seconds(20.5);
    ASSERT_TRUE(ads->IsInterstitial());
    // A scale other than 1 shows that closing the ad brings back the value in force before it,
    // rather than simply setting 1. 0.75 is exact in a float, so the later equality check is
    // sound.
    const float scaleBefore = 0.75f;
    engine::Time::SetTimeScale(scaleBefore);
    EXPECT_TRUE(ads->ShowInterstitial([&] { ++ran; }));
    EXPECT_EQ(ran, 1) << "the continuation waits for the close";
    // The show call only asks the SDK. Visibility, the freeze and the counters follow once a frame
    // has delivered the SDK's answer.
    Frames(1);
    EXPECT_TRUE(ads->interstitialVisible);
    EXPECT_TRUE(ads->IsInterstitialOrRewardedVisible());
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_EQ(Event("interstitial_show"), 1);
    EXPECT_EQ(data().GetInterstitialsNb(), 1);
    EXPECT_EQ(hub->analyticsManager()->GetSession().ads_interstitial.size(), 1u);
    EXPECT_FALSE(sim->TapClose()) << "no close button in the first seconds";
    // Five seconds into the ad the close button is there, so the tap refused just above is now
    // accepted.
    sim->Advance(5.0);
    sim->TapAd();
    Frames(1);
    EXPECT_EQ(Event("interstitial_click"), 1);
    ASSERT_TRUE(sim->TapClose());
    Frames(2);
    EXPECT_FALSE(ads->interstitialVisible);
    EXPECT_EQ(engine::Time::timeScale(), scaleBefore);
    EXPECT_EQ(ran, 2);
    // The half second of tolerance covers the frames that ran since the close restarted the delay.
    EXPECT_NEAR(ads->delayInterstitial(), 20.0f, 0.5f);
    engine::Time::SetTimeScale(1);

    // 19 seconds leave about one second of the delay, so the request is refused and continues at
    // once. The further 1.5 seconds bring the total to 20.5, past the interval.
    Seconds(19.0);
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; })) << "inside the interval";
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(ads->IsInterstitial(true));
    Seconds(1.5);
    EXPECT_TRUE(ads->IsInterstitial());
}

TEST_F(AdsFixture, TheIntervalDelayCountsRealTimeWhileTheGameIsFrozen) {
    Start({{"InterstitialInterval", 20.0}});
    // At scale 0 game time stands still, so a delay counted in game time would still be near 20
    // after these 21 seconds.
    engine::Time::SetTimeScale(0);
    Seconds(21);
    engine::Time::SetTimeScale(1);
    EXPECT_LE(ads->delayInterstitial(), 0.0f);
}

TEST_F(AdsFixture, TheRatingPopupBlocksInterstitialsEvenWhenForced) {
    Start();
    ArmInterstitials();
    // Establishes that an ad is ready and the delay is over, so the refusal below can only come
    // from the popup.
    ASSERT_TRUE(ads->IsInterstitial());
    AdsManager::isRatingPopupVisible = [] { return true; };
    int ran = 0;
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1, true));
    EXPECT_EQ(ran, 1);
    // Gives a show that was wrongly asked for the time to become visible.
    Frames(2);
    EXPECT_FALSE(ads->interstitialVisible);
}

// A negative delay shows the ad at once without the overlay, zero shows it at once with the
// overlay, and a positive delay puts the overlay up first and asks the SDK later.
TEST_F(AdsFixture, OverlayAndDelayFollowTheDelayArgument) {
    struct Case {
        float delai;
        bool overlay;
        double showsAfter;  // game seconds before the SDK is asked
    };
    for (const Case c : {Case{-1, false, 0}, Case{0, true, 0}, Case{1.5f, true, 1.5}}) {
        SCOPED_TRACE(c.delai);
        Start();
        ArmInterstitials();
        auto* overlay = root->Find("AdsManager/AdsCanvas/Interstitial");
        ASSERT_NE(overlay, nullptr);
        EXPECT_FALSE(overlay->activeInHierarchy());
        ASSERT_TRUE(ads->ShowInterstitial(nullptr, c.delai));
        // Checked before any frame runs: the overlay has to be up as soon as the call returns, so
        // that it covers the whole wait.
        EXPECT_EQ(overlay->activeInHierarchy(), c.overlay);
        // For the 1.5 second case the checks fall at 1.25 seconds, when nothing is asked yet, and
        // at 1.75 seconds, when the ad is showing. The other cases skip the wait, so their ad must
        // be showing without a single frame in between.
        if (c.showsAfter > 0) {
            Seconds(c.showsAfter - 0.25);
            EXPECT_EQ(sim->ShowingUnit(), "") << "not asked before the delay";
            Seconds(0.5);
        }
        EXPECT_EQ(sim->ShowingUnit(), data().GetAdsShow() ? "sim-inter-popjoust" : "");
        WatchAndClose(6);
        EXPECT_FALSE(overlay->activeInHierarchy()) << "hidden when the ad closes";
        // Each case needs a manager that has just started. Preferences outlive the scene, so they
        // are cleared as well, or counters and flags from one case would reach the next.
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().DeleteAll();
    }
}

TEST_F(AdsFixture, ARewardIsGrantedOnlyWhenTheAdIsWatchedToTheEnd) {
    struct Case {
        double watched;
        bool granted;
    };
    Start();
    // The ad can already be closed at 5.5 seconds, but that is too early for the reward. At 8
    // seconds it is earned, and watching longer changes nothing.
    for (const Case c : {Case{5.5, false}, Case{8.0, true}, Case{12.0, true}}) {
        SCOPED_TRACE(c.watched);
        std::vector<bool> got;
        // All three rounds use the same manager, so from the second one on this also checks that a
        // new ad was loaded after the previous close.
        ASSERT_TRUE(ads->IsRewardBasedVideo());
        engine::Time::SetTimeScale(1);
        ASSERT_TRUE(ads->ShowRewarded([&](bool g) { got.push_back(g); }));
        Frames(1);
        EXPECT_TRUE(ads->rewardedVisible);
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        sim->Advance(c.watched);
        Frames(1);
        ASSERT_TRUE(sim->TapClose());
        Frames(2);
        EXPECT_EQ(got, std::vector<bool>{c.granted});
        EXPECT_FALSE(ads->rewardedVisible);
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    }
    // The ad closed too early counts as shown too: three shows, two rewards.
    EXPECT_EQ(Event("rewarded_show"), 3);
    EXPECT_EQ(data().GetRewardedsNb(), 3);
}

TEST_F(AdsFixture, ClosingARewardedAdRestartsTheInterstitialDelayOnlyWhenConfigured) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        Start({{"InterstitialInterval", 20.0}, {"rewardedResetDelay", reset}});
        // 21 seconds use up the 20 second delay, so a value near 20 after the rewarded ad can only
        // come from a restart.
        Seconds(21);
        ASSERT_LE(ads->delayInterstitial(), 0.0f);
        ASSERT_TRUE(ads->ShowRewarded([](bool) {}));
        WatchAndClose(8);
        if (reset)
            EXPECT_NEAR(ads->delayInterstitial(), 20.0f, 0.5f);
        else
            EXPECT_LE(ads->delayInterstitial(), 0.0f);
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
}

TEST_F(AdsFixture, RemovingAdsHidesBannerAndInterstitialsButKeepsRewarded) {
    Start({{"InAppRemoveAds", "com.novra.popjoust.noads"},
           {"InAppRemoveAdsCanRemoveInBanner", true}});
    ArmInterstitials();
    auto* button = root->Find("AdsManager/AdsCanvas/RemoveAds");
    auto* backdrop = root->Find("AdsManager/AdsCanvas/Banner");
    ASSERT_TRUE(button && backdrop);
    EXPECT_TRUE(button->activeInHierarchy());
    EXPECT_TRUE(backdrop->activeInHierarchy());
    EXPECT_TRUE(sim->IsBannerShown("sim-banner-popjoust"));

    ads->BuyAdsShow();
    Frames(1);
    EXPECT_FALSE(ads->IsAdsShow());
    EXPECT_FALSE(button->activeInHierarchy());
    EXPECT_FALSE(backdrop->activeInHierarchy());
    EXPECT_FALSE(sim->IsBannerShown("sim-banner-popjoust"));
    // Asking for the banner again must not undo the purchase: the removed state takes precedence
    // over this call.
    ads->HideBanner(false);
    EXPECT_FALSE(sim->IsBannerShown("sim-banner-popjoust")) << "stays hidden";
    EXPECT_FALSE(backdrop->activeInHierarchy());
    int ran = 0;
    // Force skips pacing but not the purchase. The continuation still runs, so the game never
    // waits for an ad that will not come.
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1, true));
    EXPECT_EQ(ran, 1);
    std::vector<bool> got;
    EXPECT_TRUE(ads->ShowRewarded([&](bool g) { got.push_back(g); }));
    WatchAndClose(8);
    EXPECT_EQ(got, std::vector<bool>{true});
}

// Each ad earns 0.00004. The first two leave 0.00004 and then 0.00008 in the store. The third
// makes 0.00012, which is reported as one event, and the stored entry is removed.
TEST_F(AdsFixture, SmallRevenuesAreCarriedOverUntilTheSumReachesTheThreshold) {
    // Without a banner unit, no banner impression can add revenue or events to the ones counted
    // here.
    Start({{"AndroidBanner", ""}});
    sim->settings().revenuePerImpression = 0.00004;
    ArmInterstitials();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ads->ShowInterstitial(nullptr, -1, true)) << i;
        WatchAndClose(6);
        // The key joins the ad format, the ad source and "FR", so sums build up separately for
        // each combination.
        const std::string key = "INTERNovraHouseFR";
        auto stored = data().GetBlueFernRevenue();
        if (i < 2) {
            // Has to come before the lookup below, since operator[] would insert a missing key
            // with the value 0.
            ASSERT_EQ(stored.count(key), 1u);
            EXPECT_NEAR(stored[key], 0.00004 * (i + 1), 1e-12);
        } else {
            EXPECT_EQ(stored.count(key), 0u) << "reported and cleared";
        }
    }
    std::vector<engine::Json> impressions;
    std::ifstream f(dataDir + "/analytics_events.jsonl");
    for (std::string line; std::getline(f, line);) {
        auto j = engine::Json::parse(line);
        if (j.value("event", "") == "ad_impression") impressions.push_back(j["params"]);
    }
    // Three ads were shown, yet one impression event is written, carrying the whole sum.
    ASSERT_EQ(impressions.size(), 1u);
    const auto& p = impressions[0];
    EXPECT_EQ(p["ad_platform"], "AppLovin");
    EXPECT_EQ(p["ad_source"], "NovraHouse");
    EXPECT_EQ(p["ad_unit_name"], "sim-inter-popjoust");
    EXPECT_EQ(p["ad_format"], "INTER");
    EXPECT_NEAR(p["value"].get<double>(), 0.00012, 1e-12);
    EXPECT_EQ(p["currency"], "USD");
    // The session document is not subject to the threshold: it lists every impression on its own.
    EXPECT_EQ(hub->analyticsManager()->GetSession().ads_interstitial.size(), 3u);
}

TEST_F(AdsFixture, TheCarryOverSurvivesARelaunch) {
    Start({{"AndroidBanner", ""}});
    // One impression of 0.00006 stays below the reporting threshold, so it has to be kept rather
    // than sent.
    sim->settings().revenuePerImpression = 0.00006;
    ArmInterstitials();
    ASSERT_TRUE(ads->ShowInterstitial(nullptr, -1, true));
    WatchAndClose(6);
    Relaunch();
    // The relaunch builds new managers, so the pointer must be fetched again before it is used.
    ads = hub->adsManager();
    Frames(3);
    EXPECT_NEAR(ads->tooSmallRevenues().at("INTERNovraHouseFR"), 0.00006, 1e-12);
}

TEST_F(AdsFixture, ADisplayFailureRunsNoContinuationAndTheNextTapGetsItAtOnce) {
    Start();
    ArmInterstitials();
    sim->settings().displayFailureRate = 1.0;
    int ran = 0;
    // True means that the SDK was asked, not that the ad appeared. The failure arrives with the
    // next frame and drops this continuation, so the single run counted below belongs to the
    // second request.
    EXPECT_TRUE(ads->ShowInterstitial([&] { ++ran; }));
    Frames(1);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(ads->interstitialVisible);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "never frozen";
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; })) << "the reload is not in yet";
    EXPECT_EQ(ran, 1);
    sim->settings().displayFailureRate = 0;
    Frames(2);
    EXPECT_TRUE(ads->IsInterstitial()) << "reloaded at once after the failure";
}

TEST_F(AdsFixture, AFailedLoadIsRetriedAfterTwoSecondsOfGameTime) {
    // Set before Start so that the very first loads fail.
    sim->settings().fillRate = 0;
    Start();
    EXPECT_FALSE(ads->IsRewardBasedVideo());
    sim->settings().fillRate = 1;
    engine::Time::SetTimeScale(0);
    Seconds(3);
    EXPECT_FALSE(ads->IsRewardBasedVideo()) << "frozen: the retry waits";
    engine::Time::SetTimeScale(1);
    // The frozen seconds do not count. 1.5 seconds of game time are short of the two second retry,
    // and one more second makes 2.5.
    Seconds(1.5);
    EXPECT_FALSE(ads->IsRewardBasedVideo());
    Seconds(1.0);
    EXPECT_TRUE(ads->IsRewardBasedVideo());
}

TEST_F(AdsFixture, AnAdThatNeverClosesGivesTheGameBackAfterItsLengthPlusFifteenSeconds) {
    Start();
    ArmInterstitials();
    engine::log::SetCapture(true);
    int ran = 0;
    ASSERT_TRUE(ads->ShowInterstitial([&] { ++ran; }));
    Frames(1);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    // Nobody taps close and the SDK never reports the end.
    const double limit = sim->MaxAdSeconds() + AdsManager::FREEZE_SAFETY_SECONDS;
    // The SDK goes silent: the shown ad never ends and later loads are never answered.
    engine::sdk::AdMediation::Install(nullptr);
    // The setting goes on the simulator in place after the reset, reached through Current(),
    // because `sim` was taken before it.
    engine::sdk::SimulatedAdMediation::Current()->settings().neverAnswer = true;
    // One second before the limit the game is still frozen. The next 1.5 seconds end half a second
    // past it.
    Seconds(limit - 1);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    Seconds(1.5);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(ads->IsInterstitialOrRewardedVisible());
    bool logged = false;
    for (auto& l : engine::log::TakeCaptured())
        logged |= l.find("never closed") != std::string::npos;
    EXPECT_TRUE(logged);
    // The abandoned continuation has not run, so the count of 1 comes from this new request alone.
    EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1, true)) << "the tap again continues";
    EXPECT_EQ(ran, 1);
    Seconds(30);
    EXPECT_EQ(ran, 1) << "the given-up call's continuation never runs later";
}

// The counterpart of the silent SDK: here the simulator keeps running, so even a minute past the
// safety limit the freeze must hold until the ad is closed.
TEST_F(AdsFixture, AnAdLeftOpenWaitsForItsCloseButtonHoweverLong) {
    Start();
    ArmInterstitials();
    int ran = 0;
    ASSERT_TRUE(ads->ShowInterstitial([&] { ++ran; }));
    Frames(1);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    // A person looks away for a minute: the ad stays up with its close button showing.
    Seconds(sim->MaxAdSeconds() + AdsManager::FREEZE_SAFETY_SECONDS + 60);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the game stays behind the open ad";
    EXPECT_TRUE(ads->IsInterstitialOrRewardedVisible());
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(sim->TapClose());
    Frames(2);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(ran, 1) << "the step that waited for the ad goes on by itself";
}

TEST_F(AdsFixture, TheFirstLoadsCarryTheBidOrItsErrorAndStillLoad) {
    // Rates of 1 and 0 make the bid certain to succeed or to fail. They are set before Start
    // because the first load already carries the result.
    for (double bidRate : {1.0, 0.0}) {
        SCOPED_TRACE(bidRate);
        engine::sdk::AdBidding::Install(nullptr);
        engine::sdk::SimulatedBidding()->bidRate = bidRate;
        Start();
        const std::string extras = sim->ExtrasOf("sim-inter-popjoust");
        EXPECT_NE(extras.find(bidRate > 0 ? "amazon_ad_response=bid:sim-bid-inter:320x480:video"
                                          : "amazon_ad_error=no bid"),
                  std::string::npos)
            << extras;
        EXPECT_NE(
            sim->ExtrasOf("sim-banner-popjoust").find(bidRate > 0 ? "320x50" : "amazon_ad_error"),
            std::string::npos);
        // A failed bid only changes the extras sent along; it must not stop an ad from loading.
        EXPECT_TRUE(ads->IsRewardBasedVideo());
        ArmInterstitials();
        EXPECT_TRUE(ads->IsInterstitial());
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
}

TEST_F(AdsFixture, ThePrivacyButtonOpensThePageOrTheConsentScreen) {
    std::vector<std::string> opened;
    AdsManager::openUrl = [&](const std::string& u) { opened.push_back(u); };
    Start();
    ads->DisplayGDPR();
    EXPECT_EQ(opened, std::vector<std::string>{AdsManager::DATA_PRIVACY_URL});

    scene->Quit();
    scene = std::make_unique<engine::Scene>();
    // The second half needs an SDK that reports a consent dialog from its start. The simulator is
    // replaced before Start, and `sim` is fetched again to point at the new one.
    engine::sdk::AdMediation::Install(nullptr);
    sim = engine::sdk::SimulatedAdMediation::Current();
    sim->settings().configuration.consentDialogState = 1;
    Start();
    ASSERT_TRUE(ads->hasDataPrivacy());
    // Keeping the callback lets the test hold the consent screen open, check the hidden banner,
    // and then close it by calling `finish`.
    std::function<void()> finish;
    AdsManager::showConsentScreen = [&](std::function<void()> done) { finish = done; };
    ads->DisplayGDPR();
    EXPECT_FALSE(sim->IsBannerShown("sim-banner-popjoust")) << "hidden under the consent screen";
    ASSERT_TRUE(finish);
    finish();
    EXPECT_TRUE(sim->IsBannerShown("sim-banner-popjoust"));
    // Still the one page from the first half: the consent screen replaces the page rather than
    // opening on top of it.
    EXPECT_EQ(opened.size(), 1u);
}
