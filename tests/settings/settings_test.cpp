// The settings panel as shipped in the hub template, and the small services beside it.
#include "platform/prefs/prefs.h"
#include "platform/sdk/platform_analytics.h"
#include "platform/sdk/rating_popup.h"
#include "platform/sdk/social_sdk.h"
#include "platform/sdk/store.h"
#include "platform/time/time.h"
#include "platform/web/web.h"
#include "services/ab_testing/ab_testing_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/i18n/i18n_resources_manager.h"
#include "services/minor/fb_manager.h"
#include "services/minor/in_app_manager.h"
#include "services/minor/no_internet_manager.h"
#include "services/minor/rate_manager.h"
#include "services/services_fixture.h"
#include "services/settings/ads_panel_hooks.h"
#include "services/settings/setting_manager.h"

using orlune::SettingManager;

namespace {
// Fixture for the settings panel and the small services beside it. BootWith starts the hub and
// leaves the panel open; tests then press its buttons and read back preferences, colours and node
// states. The panel pointer belongs to the current scene, so it must be fetched again after a
// relaunch or a new scene.
class SettingsTest : public ServicesFixture {
  protected:
    // The hooks are global and the tests' lambdas capture their local counters by reference, so
    // they must be cleared before another test can call them.
    void TearDown() override {
        orlune::AdsPanelHooks::Get() = {};
        ServicesFixture::TearDown();
    }
    /// Builds the hub, keeps only `languages` translation tables, then runs the first frame.
    void BootWith(engine::Json config, size_t languages = 4) {
        // The patch must be in place before the template is instantiated, so that the hub comes up
        // with it.
        orlune::NovraConfig::SetPatch(std::move(config));
        // Boot would run the first frame at once; the tables have to be trimmed between creation
        // and that frame, so that the panel starts with the shorter set.
        root = engine::InstantiateJson(HubTemplate(false), "NovraManager");
        hub = orlune::NovraManager::instance();
        // A failed ASSERT leaves just this helper, not the calling test.
        ASSERT_NE(hub, nullptr);
        auto& tables = hub->i18nManager()->i18NResourcesManager.Alive()->i18ns;
        ASSERT_GE(tables.size(), languages);
        while (tables.size() > languages)
            tables.erase(std::prev(tables.end()));
        scene->Frame(1.0 / 60);
        panel = hub->settingManager();
        ASSERT_NE(panel, nullptr);
        // Hidden buttons cannot be pressed.
        panel->Show();
    }
    // Reads the button's own active flag, so a button can count as shown inside a group that is
    // switched off. A dead reference counts as not shown.
    static bool Shown(const engine::Ref<engine::Button>& b) {
        return b.Alive() && b.Alive()->object().activeSelf();
    }
    static glm::vec4 Colour(const engine::Ref<engine::Button>& b) {
        return b.Alive()->object().GetComponent<engine::Image>()->color;
    }
    SettingManager* panel = nullptr;
};
}  // namespace

TEST_F(SettingsTest, SwitchesAndTheirGroupFollowTheConfigurationAndTheLanguageTables) {
    struct Row {
        bool effect, music, vibration;
        size_t languages;
        bool panelBts;
    };
    // The group shows when at least one switch is configured or there is a choice of language: no
    // switches and one table hide it, no switches and two tables show it.
    const Row rows[] = {
        {false, false, false, 1, false}, {true, false, false, 1, true},
        {false, true, false, 1, true},   {false, false, true, 1, true},
        {false, false, false, 2, true},  {true, true, true, 4, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.effect << r.music << r.vibration << " langs " << r.languages);
        BootWith({{"SoundEffect", r.effect}, {"SoundMusic", r.music}, {"Vibration", r.vibration}},
                 r.languages);
        EXPECT_EQ(Shown(panel->bSoundEffect), r.effect);
        EXPECT_EQ(Shown(panel->bSoundMusic), r.music);
        EXPECT_EQ(Shown(panel->bVibration), r.vibration);
        EXPECT_EQ(Shown(panel->bLang), r.languages > 1);
        EXPECT_EQ(panel->panelBts.Alive()->activeSelf(), r.panelBts);
        EXPECT_FALSE(Shown(panel->bRestorePurchase));
        EXPECT_TRUE(Shown(panel->bDataPrivacy));
        EXPECT_TRUE(Shown(panel->bClose));
        // Quit comes before the wipe so that anything saved on exit goes too, and the next row
        // starts without stored choices.
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().DeleteAll();
    }
}

TEST_F(SettingsTest, ShowAndBothCloseButtons) {
    BootWith({{"SoundEffect", true}});
    engine::SceneObject* content = panel->content.Alive();
    panel->bClose.Alive()->Press();
    EXPECT_FALSE(content->activeSelf());
    for (auto* close : {&panel->bClose, &panel->bCloseBlackBG}) {
        panel->Show();
        EXPECT_TRUE(content->activeSelf());
        close->Alive()->Press();
        EXPECT_FALSE(content->activeSelf());
    }
}

TEST_F(SettingsTest, MusicSwitchPausesAndResumesTheTrackAndRecolours) {
    BootWith({{"SoundEffect", true}, {"SoundMusic", true}, {"Vibration", true}});
    sound().PlayMusic("Mu_Game_Main");
    Frames(2);
    engine::AudioSource* m = sound().musicSource();
    ASSERT_TRUE(m && m->isPlaying());
    EXPECT_EQ(Colour(panel->bSoundMusic), SettingManager::COLOR_ON);
    panel->Show();
    panel->bSoundMusic.Alive()->Press();
    EXPECT_FALSE(data().GetSoundMusic());
    // The press stores the choice and pauses the track instead of stopping it, which lets the
    // second press resume the same source.
    EXPECT_TRUE(m->isPaused());
    EXPECT_EQ(Colour(panel->bSoundMusic), SettingManager::COLOR_OFF);
    EXPECT_EQ(Colour(panel->bSoundEffect), SettingManager::COLOR_ON);
    panel->bSoundMusic.Alive()->Press();
    EXPECT_TRUE(data().GetSoundMusic());
    EXPECT_TRUE(m->isPlaying());
    EXPECT_FALSE(m->isPaused());
    EXPECT_EQ(Colour(panel->bSoundMusic), SettingManager::COLOR_ON);
}

TEST_F(SettingsTest, EffectAndVibrationSwitchesAndTheImpactFeltOnlyWhenSwitchedOn) {
    BootWith({{"SoundEffect", true}, {"Vibration", true}});
    engine::sdk::Haptics::Get().TakeRecorded();
    panel->bSoundEffect.Alive()->Press();
    EXPECT_FALSE(data().GetSoundEffect());
    EXPECT_EQ(Colour(panel->bSoundEffect), SettingManager::COLOR_OFF);

    panel->bVibration.Alive()->Press();
    EXPECT_FALSE(data().GetVibration());
    EXPECT_EQ(Colour(panel->bVibration), SettingManager::COLOR_OFF);
    EXPECT_TRUE(engine::sdk::Haptics::Get().TakeRecorded().empty());
    // Moves game time on by 0.05 s so that a rate limit cannot swallow the impact expected next.
    Frames(3);
    panel->bVibration.Alive()->Press();
    EXPECT_TRUE(data().GetVibration());
    EXPECT_EQ(Colour(panel->bVibration), SettingManager::COLOR_ON);
    // The impact is itself subject to the vibration setting, so it can be felt here just because
    // the new value is stored before the impact is asked for.
    auto felt = engine::sdk::Haptics::Get().TakeRecorded();
    ASSERT_EQ(felt.size(), 1u);
    EXPECT_EQ(felt[0], engine::sdk::HapticPreset::LightImpact);
}

TEST_F(SettingsTest, SavedChoicesColourTheSwitchesAtStart) {
    engine::Prefs::Get().DeleteAll();
    orlune::NovraConfig::SetPatch({{"SoundEffect", true}, {"SoundMusic", true}});
    Boot(false);
    data().SetSoundEffect(false);
    Relaunch(false);
    panel = hub->settingManager();
    panel->Show();
    EXPECT_EQ(Colour(panel->bSoundEffect), SettingManager::COLOR_OFF);
    EXPECT_EQ(Colour(panel->bSoundMusic), SettingManager::COLOR_ON);
}

// VersionText is static and needs no hub. An empty sample drops the brackets together with the
// space before them.
TEST(SettingsVersion, LabelTextWithAndWithoutSample) {
    EXPECT_EQ(SettingManager::VersionText("0.1.0", ""), "v0.1.0  sdk1.40.0");
    EXPECT_EQ(SettingManager::VersionText("0.1.0", "1-boss-maps"),
              "v0.1.0  sdk1.40.0 (1-boss-maps)");
}

TEST_F(SettingsTest, VersionLabelShowsThePlayersSample) {
    struct Row {
        engine::Json samples;
        bool withSample;
    };
    for (const Row& r : {Row{engine::Json::array(), false}, Row{{"boss-maps"}, true}}) {
        engine::Prefs::Get().DeleteAll();
        BootWith({{"ABSamples", r.samples}, {"ABVersion", 3}});
        const std::string sample = hub->abTestingManager()->GetPlayerSample();
        EXPECT_EQ(sample.empty(), !r.withSample);
        // The sample is read from the hub, not written out here, so the test holds whatever text
        // the hub forms from its list.
        EXPECT_EQ(panel->tVersion.Alive()->text,
                  SettingManager::VersionText(engine::device::AppVersion(), sample));
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
}

TEST_F(SettingsTest, DoubleTapOnTheVersionLabelOpensTheDiagnostics) {
    struct Row {
        const char* name;
        std::vector<double> gaps;  ///< game time before each tap (the first from start)
        int opens;
    };
    // Each tap is compared with the one before it, and the first with the start of game time. With
    // gaps of 1.0, 0.2 and 0.2 s the second and third taps both open, giving 2; with 1.0, 0.5 and
    // 0.1 s just the last does. The limit lies between 0.2 and 0.4 s.
    const Row rows[] = {
        {"0.2 s apart", {1.0, 0.2}, 1},
        {"0.4 s apart", {1.0, 0.4}, 0},
        {"third quick tap opens again", {1.0, 0.2, 0.2}, 2},
        {"slow then quick", {1.0, 0.5, 0.1}, 1},
        {"first tap right after start", {0.1}, 1},
        {"first tap late after start", {0.5}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int opens = 0;
        orlune::AdsPanelHooks::Get().showMediationDebugger = [&opens] { ++opens; };
        // BootWith is avoided because its first frame would add 1/60 s; here game time has to
        // start at zero for the first tap's gap to be exact.
        scene = std::make_unique<engine::Scene>();
        root = engine::InstantiateJson(HubTemplate(false), "NovraManager");
        hub = orlune::NovraManager::instance();
        panel = hub->settingManager();
        panel->Show();
        const double dt = 0.01;
        for (double gap : r.gaps) {
            // Rounding matters: a quotient such as 0.2 / 0.01 may come out just under 20, and a
            // plain cast would then lose a frame.
            for (int i = 0; i < static_cast<int>(std::lround(gap / dt)); ++i)
                scene->Frame(dt);
            panel->bVersion.Alive()->Press();
        }
        EXPECT_EQ(opens, r.opens);
        scene->Quit();
    }
}

TEST_F(SettingsTest, PrivacyButtonAsksTheAdvertisingService) {
    int asked = 0;
    orlune::AdsPanelHooks::Get().displayGdpr = [&asked] { ++asked; };
    BootWith({});
    panel->bDataPrivacy.Alive()->Press();
    EXPECT_EQ(asked, 1);
}

TEST_F(SettingsTest, LanguageButtonShowsTheCurrentFlagAndCyclesIt) {
    BootWith({});
    auto* flag = panel->bLang.Alive()->object().GetComponent<engine::Image>();
    orlune::I18nManager* i18n = hub->i18nManager();
    ASSERT_TRUE(flag->sprite);
    EXPECT_EQ(flag->sprite->path, "Sprites/I18n/" + i18n->GetLanguage());
    const std::string before = i18n->GetLanguage();
    panel->bLang.Alive()->Press();
    EXPECT_NE(i18n->GetLanguage(), before);
    EXPECT_EQ(flag->sprite->path, "Sprites/I18n/" + i18n->GetLanguage());
    // The flag follows the language service itself, not the press, so a change made by other code
    // has to reach the button too.
    i18n->NextLanguages();  // from elsewhere than the button
    EXPECT_EQ(flag->sprite->path, "Sprites/I18n/" + i18n->GetLanguage());
}

TEST_F(SettingsTest, NoConnectionScreenFollowsReachabilityUnlessAdsWereRemoved) {
    BootWith({});
    orlune::NoInternetManager* ni = hub->noInternetManager();
    ASSERT_NE(ni, nullptr);
    engine::SceneObject* screen = ni->canvas.Alive();
    EXPECT_FALSE(screen->activeSelf());
    struct Step {
        bool reachable, adsRemoved, shown;
    };
    // Going offline shows the screen in step two and coming back hides it. Ads are removed from
    // step five on, and being offline then no longer shows it.
    const Step steps[] = {{true, false, false}, {false, false, true}, {true, false, false},
                          {false, false, true}, {false, true, false}, {true, true, false}};
    for (const Step& s : steps) {
        engine::web::SetReachableOverride(s.reachable);
        if (s.adsRemoved) data().BuyAdsShow();
        ni->CheckInternet();
        EXPECT_EQ(screen->activeSelf(), s.shown) << s.reachable << s.adsRemoved;
    }
    // The override is global; clearing it keeps later tests from inheriting it.
    engine::web::SetReachableOverride(std::nullopt);
}

namespace {
// Keeps the two callbacks handed to Init so that the test decides when the SDK reports start-up
// and when it hides the game. Calling one before Init has run would throw, as an empty
// std::function does.
class CountingSocial : public engine::sdk::SocialSdk {
  public:
    void Init(std::function<void()> initialised, std::function<void(bool)> visibility) override {
        ++inits;
        done = std::move(initialised);
        visible = std::move(visibility);
    }
    bool IsInitialized() const override { return ready; }
    void ActivateApp() override { ++activations; }
    int inits = 0, activations = 0;
    bool ready = false;
    std::function<void()> done;
    std::function<void(bool)> visible;
};
}  // namespace

TEST_F(SettingsTest, SocialSdkStartsOnlyWithAnAppIdAndStopsTimeWhileItCoversTheGame) {
    for (bool configured : {false, true}) {
        auto owned = std::make_unique<CountingSocial>();
        // Taken before ownership moves into Install; valid as long as this instance stays
        // installed.
        CountingSocial* sdk = owned.get();
        engine::sdk::SocialSdk::Install(std::move(owned));
        engine::Time::SetTimeScale(1.0f);
        BootWith({{"FbAppId", configured ? "1234" : ""}});
        EXPECT_EQ(hub->fbManager()->isEnable(), configured);
        EXPECT_EQ(sdk->inits, configured ? 1 : 0);
        if (configured) {
            // Set first, so a callback that asks IsInitialized already gets yes.
            sdk->ready = true;
            sdk->done();
            EXPECT_EQ(sdk->activations, 1);
            // False means the game is covered: the time scale goes to 0, and true brings it back
            // to 1.
            sdk->visible(false);
            EXPECT_EQ(scene->clock().timeScale(), 0.0f);
            sdk->visible(true);
            EXPECT_EQ(scene->clock().timeScale(), 1.0f);
        } else {
            EXPECT_EQ(sdk->activations, 0);
            EXPECT_EQ(scene->clock().timeScale(), 1.0f);
        }
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
    engine::sdk::SocialSdk::Install(nullptr);
}

TEST_F(SettingsTest, StorePurchasesSucceedOrFailAndRemovingAdsReachesTheAdvertising) {
    using engine::sdk::StoreOutcome;
    // The answer matters in the rows where the store asks the player; the others settle without a
    // sheet and use None.
    enum Answer { None, Buy, Cancel };
    const struct Row {
        const char* name;
        StoreOutcome outcome;
        Answer answer;
        bool bought;
    } rows[] = {{"the player cancels the sheet", StoreOutcome::AskPlayer, Cancel, false},
                {"the store declines", StoreOutcome::Fail, None, false},
                {"the player buys on the sheet", StoreOutcome::AskPlayer, Buy, true},
                {"the store accepts at once", StoreOutcome::Succeed, None, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine::Prefs::Get().DeleteAll();
        engine::sdk::Store::Install(nullptr);
        auto* sim = engine::sdk::SimulatedStore::Current();
        ASSERT_NE(sim, nullptr);
        sim->outcome() = r.outcome;
        BootWith({{"InAppRemoveAds", "remove_ads"}});
        orlune::InAppManager* store = hub->inAppManager();
        EXPECT_TRUE(store->HasListener("remove_ads")) << "the advertising service listens";
        int ok = 0, failed = 0;
        // The returned id is needed to remove this listener alone; the false in the next call
        // registers for failures instead of successes.
        int id = store->AddListener("remove_ads", [&ok] { ++ok; });
        store->AddListener(
            "remove_ads", [&failed] { ++failed; }, false);
        EXPECT_FALSE(store->GetProductPrice("remove_ads").empty());
        store->BuyProductIDAdsRemove();
        Frames(1);
        if (r.outcome == StoreOutcome::AskPlayer) {
            EXPECT_TRUE(sim->SheetOpen());
            store->BuyProductID("remove_ads");
            Frames(2);
            EXPECT_EQ(failed, 1) << "a second purchase while the sheet is open fails";
            EXPECT_TRUE(sim->SheetOpen()) << "and leaves the first one open";
            // Forgets the refused second request, so the counts further down speak for the first
            // purchase alone.
            failed = 0;
            EXPECT_TRUE(r.answer == Buy ? sim->Confirm() : sim->Cancel());
        }
        Frames(2);
        EXPECT_FALSE(sim->SheetOpen());
        EXPECT_EQ(ok, r.bought ? 1 : 0);
        EXPECT_EQ(failed, r.bought ? 0 : 1);
        EXPECT_EQ(data().GetAdsShow(), !r.bought);
        // A restore runs the success listeners again: after a purchase the count goes from 1 to 2,
        // otherwise it stays at 0.
        store->RestorePurchases();
        Frames(2);
        EXPECT_EQ(ok, r.bought ? 2 : 0) << "a restore gives back what was bought";
        store->RemoveListener("remove_ads", id);
        store->RemoveAllListener("remove_ads", false);
        EXPECT_TRUE(store->HasListener("remove_ads"));
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
    engine::sdk::Store::Install(nullptr);
}

namespace {
// Records calls instead of showing a dialog. The showing flag is set by the test, to see that
// IsShow passes on the popup's own answer.
class RecordingRating : public engine::sdk::RatingPopup {
  public:
    void Configure(const std::string& apple, const std::string& package) override {
        configured = apple + "|" + package;
    }
    void Show(bool force) override { shows.push_back(force); }
    bool IsShowing() const override { return showing; }
    std::string configured;
    std::vector<bool> shows;
    bool showing = false;
};
}  // namespace

TEST_F(SettingsTest, RatingPopupIsConfiguredAndShownOnlyWhenEnabled) {
    for (bool enabled : {false, true}) {
        auto owned = std::make_unique<RecordingRating>();
        RecordingRating* popup = owned.get();
        engine::sdk::RatingPopup::Install(std::move(owned));
        BootWith({{"RateBoxShow", enabled}, {"appleId", "123456"}});
        orlune::RateManager* rate = hub->rateManager();
        EXPECT_EQ(popup->configured.empty(), !enabled);
        if (enabled) {
            // Searching backwards from position 0 tests for a prefix: the Apple id comes first,
            // and the package after the bar is left open.
            EXPECT_EQ(popup->configured.rfind("123456|", 0), 0u);
        }
        rate->OnGameFinished(false);
        rate->OnGameFinished(true);
        // The two calls lead to one request when enabled, and it is not forced; when disabled they
        // lead to none.
        EXPECT_EQ(popup->shows, enabled ? std::vector<bool>{false} : std::vector<bool>{});
        // A direct Show reaches the popup even when the switch is off, so back() has an element in
        // both passes.
        rate->Show(true);
        EXPECT_EQ(popup->shows.back(), true);
        popup->showing = true;
        EXPECT_TRUE(rate->IsShow());  // answered by the package whatever the switch
        scene->Quit();
        scene = std::make_unique<engine::Scene>();
    }
    engine::sdk::RatingPopup::Install(nullptr);
}

TEST_F(SettingsTest, PlatformAnalyticsCollectionStartsOnceTheDependencyCheckAnswers) {
    auto& sdk = engine::sdk::PlatformAnalytics::Get();
    // The collection flag can outlive a single boot, so it is turned off first; otherwise the
    // final check could pass without the hub doing anything.
    sdk.SetCollectionEnabled(false);
    BootWith({});
    Frames(2);
    EXPECT_TRUE(sdk.collectionEnabled());
}
