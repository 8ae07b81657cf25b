// The consent screen as shipped: the three steps, the stored answers, the partner buttons.
#include "platform/device/system.h"
#include "platform/sdk/ad_mediation.h"
#include "services/ads_manager.h"
#include "services/gdpr/gdpr_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/services_fixture.h"
#include "services/settings/setting_manager.h"

using orlune::GdprManager;

namespace {
// Runs the consent screen with links caught in `opened` instead of going to a browser, and with
// the device language fixed to English, so the results do not depend on the machine.
class GdprTest : public ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        GdprManager::openUrl = [this](const std::string& u) { opened.push_back(u); };
        engine::device::SetPreferredLanguageOverride("en");
    }
    // The link hook is static and captures this fixture, so it has to go before the fixture does;
    // the language override would likewise leak into later tests.
    void TearDown() override {
        GdprManager::openUrl = nullptr;
        engine::device::SetPreferredLanguageOverride(std::nullopt);
        ServicesFixture::TearDown();
    }
    GdprManager& gdpr() { return *hub->gdprManager(); }
    // The assertion leaves only this helper when the button is gone. The calling test goes on,
    // with the failure recorded.
    void Press(const engine::Ref<engine::Button>& b) {
        ASSERT_TRUE(b.Alive());
        b.Alive()->Press();
    }
    void Switch(const engine::Ref<engine::Toggle>& t, bool on) { t.Alive()->SetIsOn(on); }
    std::vector<std::string> opened;
};
}  // namespace

// Showing the screen is an explicit step: after boot the canvas is inactive and the step is 0,
// which stands for "closed" throughout these tests.
TEST_F(GdprTest, FreshInstallStartsHiddenThenStepOneWithBothSwitchesOn) {
    Boot(false);
    EXPECT_EQ(gdpr().currentStep(), 0);
    EXPECT_FALSE(gdpr().canvas.Alive()->activeSelf());
    gdpr().Show(nullptr);
    EXPECT_EQ(gdpr().currentStep(), 1);
    EXPECT_TRUE(gdpr().togAnalytics.Alive()->isOn);
    EXPECT_TRUE(gdpr().togAds.Alive()->isOn);
}

// Plays each row as a user would, on a fresh install, and checks the step, the callback and the
// stored answers. A new path needs one entry in `steps` for each entry in `acts`, since both are
// read with the same index.
TEST_F(GdprTest, EveryWayThroughTheStepsStoresTheRightAnswers) {
    enum Act { S1Accept, S1No, S2Accept, S2Next, S3Accept, S3Back, AnalyticsOff, AdsOff };
    struct Row {
        const char* name;
        std::vector<Act> acts;
        std::vector<int> steps;  ///< step shown after each act
        bool analytics, ads;
    };
    // Accepting on step 1 or 2 stores yes for both, whatever the switches say; only accepting on
    // step 3 stores the switches. In the row with S3Back both switches are turned off on step 3,
    // yet S2Accept after going back still stores true and true.
    const Row rows[] = {
        {"accept on step 1", {S1Accept}, {0}, true, true},
        {"refuse, then accept on step 2", {S1No, S2Accept}, {2, 0}, true, true},
        {"custom: ads off", {S1No, S2Next, AdsOff, S3Accept}, {2, 3, 3, 0}, true, false},
        {"custom: analytics off",
         {S1No, S2Next, AnalyticsOff, S3Accept},
         {2, 3, 3, 0},
         false,
         true},
        {"switches ignored when accepting on step 2",
         {S1No, S2Next, AnalyticsOff, AdsOff, S3Back, S2Accept},
         {2, 3, 3, 3, 2, 0},
         true,
         true},
        {"back and forth",
         {S1No, S2Next, S3Back, S2Next, AdsOff, AnalyticsOff, S3Accept},
         {2, 3, 2, 3, 3, 3, 0},
         false,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs its own scene and empty preferences. Without the wipe, the answers stored
        // by the previous row would set the switches at the start of this one.
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().DeleteAll();
        Boot(false);
        int done = 0;
        gdpr().Show([&done] { ++done; });
        for (size_t i = 0; i < r.acts.size(); ++i) {
            switch (r.acts[i]) {
                case S1Accept:
                    Press(gdpr().bS1Accept);
                    break;
                case S1No:
                    Press(gdpr().bS1No);
                    break;
                case S2Accept:
                    Press(gdpr().bS2Accept);
                    break;
                case S2Next:
                    Press(gdpr().bS2Next);
                    break;
                case S3Accept:
                    Press(gdpr().bS3Accept);
                    break;
                case S3Back:
                    Press(gdpr().bS3Back);
                    break;
                case AnalyticsOff:
                    Switch(gdpr().togAnalytics, false);
                    break;
                case AdsOff:
                    Switch(gdpr().togAds, false);
                    break;
            }
            EXPECT_EQ(gdpr().currentStep(), r.steps[i]) << "after act " << i;
            // The callback must run once, at the moment the screen closes: the count is 0 while a
            // step is showing and 1 when the step returns to 0.
            EXPECT_EQ(done, gdpr().currentStep() == 0 ? 1 : 0) << "after act " << i;
        }
        EXPECT_EQ(data().GetGdprAnalytics(), r.analytics);
        EXPECT_EQ(data().GetGdprAds(), r.ads);
        // The next showing starts from what was stored.
        gdpr().Show(nullptr);
        EXPECT_EQ(gdpr().togAnalytics.Alive()->isOn, r.analytics);
        EXPECT_EQ(gdpr().togAds.Alive()->isOn, r.ads);
        scene->Quit();
    }
}

// Only a stored 1 means consent. Any other number tried here, even a positive 2, must show the
// switch as off, so a damaged value never turns into a yes.
TEST_F(GdprTest, StoredAnswersOtherThanOneReadAsNo) {
    Boot(false);
    const std::pair<int, bool> rows[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (auto [stored, on] : rows) {
        // Writes the raw integers under their keys, because the values 2 and -1 cannot come from a
        // yes or no answer.
        data().SetInt(orlune::NovraDataManager::GDPR_ADS, stored);
        data().SetInt(orlune::NovraDataManager::GDPR_ANALYTICS, stored);
        gdpr().Show(nullptr);
        EXPECT_EQ(gdpr().togAds.Alive()->isOn, on) << stored;
        EXPECT_EQ(gdpr().togAnalytics.Alive()->isOn, on) << stored;
    }
}

TEST_F(GdprTest, PartnerButtonsInOrderWithoutTheHiddenRowsAndTheirLinks) {
    Boot(false);
    // 19 partners are configured and 3 of them are not displayed, which leaves the 16 buttons
    // expected below. Adding or hiding a partner means changing these counts and the indices
    // further down.
    ASSERT_EQ(gdpr().privacies.size(), 19u);
    std::vector<std::string> expected;
    for (auto& p : gdpr().privacies)
        if (p.display) expected.push_back(p.label);
    EXPECT_EQ(expected.size(), 16u);
    for (const char* hidden : {"Amazon", "Smaato", "TapJoy"})
        EXPECT_EQ(std::find(expected.begin(), expected.end(), hidden), expected.end());

    gdpr().Show(nullptr);
    Press(gdpr().bS1No);
    engine::SceneObject* grid = gdpr().gridPrivacies.Alive();
    // Must stop the test on a mismatch, because the loop and the presses below index the children
    // directly.
    ASSERT_EQ(grid->children().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        engine::SceneObject* b = grid->children()[i];
        EXPECT_TRUE(b->activeSelf());
        EXPECT_EQ(b->GetComponentInChildren<engine::Text>()->text, expected[i]);
    }
    grid->children()[0]->GetComponent<engine::Button>()->Press();
    // Button 15 is the last one shown but its partner is entry 18 of the full list, as the three
    // hidden entries are skipped. A link looked up by button position would open the wrong page.
    grid->children()[15]->GetComponent<engine::Button>()->Press();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], gdpr().privacies[0].link);
    EXPECT_EQ(opened[1], gdpr().privacies[18].link);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
}

// Walks to step 3 first, then checks the three texts in four languages. The check comes before the
// switch, so the first pass covers the starting language.
TEST_F(GdprTest, TheProductNameReplacesThePlaceholderInEveryLanguage) {
    Boot(false);
    ASSERT_EQ(gdpr().texts.size(), 3u);
    gdpr().Show(nullptr);
    Press(gdpr().bS1No);
    Press(gdpr().bS2Next);
    for (int lang = 0; lang < 4; ++lang) {
        for (auto& t : gdpr().texts) {
            const std::string& s = t.Alive()->text;
            EXPECT_EQ(s.find("[GAME]"), std::string::npos) << s;
            EXPECT_NE(s.find(engine::device::ProductName()), std::string::npos) << s;
        }
        hub->i18nManager()->NextLanguages();
    }
}

TEST_F(GdprTest, ThePrivacyButtonOpensTheScreenWhereConsentAppliesElseThePrivacyPage) {
    std::vector<std::string> pages;
    orlune::AdsManager::openUrl = [&pages](const std::string& u) { pages.push_back(u); };
    // With state 1 the privacy button opens the consent screen and no page; with state 2 it opens
    // one page and the screen stays closed.
    for (int dialogState : {1, 2}) {
        SCOPED_TRACE(dialogState);
        engine::sdk::AdMediation::Install(nullptr);
        auto* sim = engine::sdk::SimulatedAdMediation::Current();
        ASSERT_NE(sim, nullptr);
        // Set before Boot, so that the value is in place when the SDK answers its initialisation
        // during the frames below.
        sim->settings().configuration.consentDialogState = dialogState;
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().DeleteAll();
        Boot(false);
        Frames(5);  // the ad SDK answers its initialisation
        orlune::SettingManager* panel = hub->settingManager();
        panel->Show();
        panel->bDataPrivacy.Alive()->Press();
        if (dialogState == 1) {
            EXPECT_TRUE(pages.empty());
            ASSERT_EQ(gdpr().currentStep(), 1);
            Press(gdpr().bS1No);
            Press(gdpr().bS2Next);
            Switch(gdpr().togAds, false);
            Press(gdpr().bS3Accept);
            EXPECT_EQ(gdpr().currentStep(), 0);
            EXPECT_FALSE(data().GetGdprAds());
            EXPECT_TRUE(data().GetGdprAnalytics());
        } else {
            EXPECT_EQ(gdpr().currentStep(), 0);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].rfind("https://", 0), 0u);
        }
        scene->Quit();
    }
    // The hook refers to the local `pages`, which ends with this test, so it must be cleared here.
    orlune::AdsManager::openUrl = nullptr;
    engine::sdk::AdMediation::Install(nullptr);
}
