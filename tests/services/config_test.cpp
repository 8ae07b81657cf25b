/*
 * Checks the configuration record from its built-in defaults, through loading the asset, to the
 * hub's copy of it. The loading tests point the asset database at a folder, call
 * NovraConfig::Create and read the captured log to see what was reported. A bad asset never stops
 * creation: the record comes back with defaults for what could not be read. The last test boots
 * the hub and checks which debug settings survive in the current build type.
 */
#include <filesystem>

#include "platform/reflect/type_registry.h"
#include "services_fixture.h"

using orlune::NovraConfig;

TEST(NovraConfigRecord, ANewRecordHasTheDocumentedDefaults) {
    const engine::Json want = engine::Json::parse(R"({
      "gameNovraId": "", "Vibration": false, "VibrationDebugLog": false, "SoundEffect": false,
      "SoundMusic": false, "InAppRemoveAds": "", "InAppRemoveAdsCanRemoveInBanner": false,
      "InAppConsumables": [], "InappDebug": true, "NotifAuthorizationAlert": true,
      "NotifAuthorizationBadge": true, "NotifAuthorizationSound": true, "NotificationsAuto": [],
      "ABVersion": 1, "ABForcedSample": "", "ABSamples": [], "ABDebugLog": true,
      "RateBoxShow": false, "BannerDisplayOnInit": true, "BannerDisplayOnInitEditor": true,
      "InterstitialInterval": 20.0, "rewardedResetDelay": false, "activeLogs": 0, "Name": "",
      "FbAppId": "", "FbClientToken": "", "appleId": "", "MmpAdjust": true,
      "MmpAdjustAppToken": "", "MmpTenjin": true, "AdMobAndroidAppId": "", "AdMobIosAppId": "",
      "IosInterstitial": "", "IosRewarded": "", "IosBanner": "", "AndroidInterstitial": "",
      "AndroidRewarded": "", "AndroidBanner": "", "AmazonIosAppID": "",
      "AmazonIosInterstitial": "", "AmazonIosRewarded": "", "AmazonIosBanner": "",
      "AmazonAndroidAppID": "", "AmazonAndroidInterstitial": "", "AmazonAndroidRewarded": "",
      "AmazonAndroidBanner": ""})");
    // The temporary record lives until the end of this full expression, so the raw pointer is
    // valid while WriteRecord reads it. Comparing the whole object means that adding, renaming or
    // dropping a serialised field needs a matching change in the list above.
    engine::Json got = engine::WriteRecord(typeid(NovraConfig), &*std::make_unique<NovraConfig>());
    EXPECT_EQ(got, want);
    EXPECT_STREQ(NovraConfig::VERSION, "1.40.0");
}

TEST(NovraConfigRecord, TheShippedAssetKeepsRealSecretsOutAndTurnsTheGameAudible) {
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    // Capture has to be on before Create, because complaints about the asset are logged while it
    // is read.
    engine::log::SetCapture(true);
    NovraConfig c = NovraConfig::Create();
    EXPECT_TRUE(engine::log::TakeCaptured().empty()) << "the asset reads without a complaint";
    engine::log::SetCapture(false);
    EXPECT_TRUE(c.SoundEffect && c.SoundMusic && c.Vibration);
    for (const std::string* secret : {&c.FbAppId, &c.FbClientToken, &c.gameNovraId})
        EXPECT_EQ(*secret, "");
    // The simulated attribution SDK gets a development token; a real one is never committed.
    EXPECT_EQ(c.MmpAdjustAppToken.rfind("pjdev", 0), 0u) << c.MmpAdjustAppToken;
}

// Damage is handled at two levels. Text that is not a JSON object leaves the whole record at its
// defaults, while a single bad or unknown field is reported and the other fields are still read.
TEST(NovraConfigRecord, ADamagedAssetIsReportedByFileAndTheDefaultsStay) {
    struct Case {
        const char* text;
        const char* expected;  // part of the error line
        bool soundEffect;      // what the record then holds
    };
    // The first text has 23 characters, so column 24 is just past its end, where the parser found
    // the object unfinished. SoundEffect stays false there although it was already written out,
    // but is true in the last two rows.
    const Case cases[] = {
        {"{ \"SoundEffect\": true, ", "NovraConfigData.json: line 1, column 24: syntax error",
         false},
        {"[1, 2]", "NovraConfigData.json: not a JSON object; defaults used", false},
        {"{ \"SoundEffect\": true, \"ABVersion\": \"two\" }", "NovraConfigData.json", true},
        {"{ \"SoundEffect\": true, \"Sound\": true }", "'NovraConfig.Sound': unknown field", true},
    };
    std::string dir = testing_support::TempDir("config");
    engine::AssetDb::Get().SetRoot(dir);
    engine::log::SetQuiet(true);
    engine::log::SetCapture(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Create opens it.
        std::ofstream(dir + "/NovraConfigData.json") << c.text;
        // The path is the same for each case, so without this the text of an earlier case could be
        // served again.
        engine::AssetDb::Get().ClearCache();
        NovraConfig cfg = NovraConfig::Create();
        auto lines = engine::log::TakeCaptured();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
        EXPECT_EQ(cfg.SoundEffect, c.soundEffect);
        // Holds for the row with "two" as well: a value of the wrong type is refused and the
        // default of 1 stays.
        EXPECT_EQ(cfg.ABVersion, 1);
    }
    std::filesystem::remove(dir + "/NovraConfigData.json");
    engine::AssetDb::Get().ClearCache();
    NovraConfig missing = NovraConfig::Create();
    auto lines = engine::log::TakeCaptured();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("NovraConfigData.json not found"), std::string::npos) << lines[0];
    EXPECT_FALSE(missing.SoundEffect);
    // Capture and quiet mode belong to the process, so they are switched back for the tests that
    // follow.
    engine::log::SetCapture(false);
    engine::log::SetQuiet(false);
}

TEST_F(ServicesFixture, DebugSwitchesAreForcedOffOnlyInStoreBuilds) {
    // The patch has to be in place before Boot, since the hub takes its configuration while it is
    // being created.
    NovraConfig::SetPatch({{"activeLogs", 7}, {"ABDebugLog", true}, {"InappDebug", true}});
    Boot();
    EXPECT_EQ(orlune::NovraManager::IsTestBuild(), bool(PJ_DEV_BUILD));
    const NovraConfig& c = hub->novraConfig;
    if (orlune::NovraManager::IsTestBuild()) {
        EXPECT_EQ(c.activeLogs, 7);
        EXPECT_TRUE(c.ABDebugLog);
        EXPECT_TRUE(c.InappDebug);
    } else {
        EXPECT_EQ(c.activeLogs, 0);
        EXPECT_FALSE(c.ABDebugLog);
        EXPECT_FALSE(c.InappDebug);
    }
    // Working on a copy runs the store rule in development builds too, where the hub itself does
    // not apply it, and leaves the hub's record as it was.
    NovraConfig store = c;
    store.ForceDebugSwitchesOff();
    EXPECT_EQ(store.activeLogs, 0);
    EXPECT_FALSE(store.ABDebugLog || store.InappDebug);
    EXPECT_TRUE(store.SoundEffect) << "other fields are untouched";
}
