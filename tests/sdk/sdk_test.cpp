/*
 * Exercises the analytics, attribution and haptics layers by making calls and then reading back
 * what they recorded. The analytics and attribution calls append JSON lines to journal files in
 * the data directory, which the fixture points at a temporary folder. Callbacks are not run inside
 * the call that asks for them: they wait until engine::sdk::Pump is called. The SDK objects are
 * shared by the whole process, so the fixture resets them before each of its tests.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/device/device.h"
#include "platform/reflect/load_context.h"
#include "platform/sdk/adjust_sdk.h"
#include "platform/sdk/haptics.h"
#include "platform/sdk/platform_analytics.h"
#include "platform/sdk/sdk_common.h"
#include "platform/sdk/tenjin_sdk.h"
#include "test_support.h"

namespace {

// SetUp gives each test a data directory and fresh SDK instances, so events and consent set by one
// test do not carry over into the next.
class SdkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testing_support::TempDir("sdk");
        engine::device::SetDataDir(dir);
        engine::sdk::PlatformAnalytics::Install(nullptr);
        engine::sdk::AdjustSdk::Install(nullptr);
        engine::sdk::TenjinSdk::Install(nullptr);
        // Runs callbacks an earlier test may have left waiting. Otherwise they would be counted in
        // a later Pump result, such as the exact 1 expected in the analytics test.
        engine::sdk::Pump();
    }
    // Each line of a journal is a JSON document of its own, so the file is parsed line by line and
    // not as a whole. A file that does not exist gives an empty list.
    std::vector<engine::Json> Journal(const std::string& file) {
        std::vector<engine::Json> out;
        std::ifstream f(dir + "/" + file);
        for (std::string line; std::getline(f, line);)
            out.push_back(engine::Json::parse(line));
        return out;
    }
    // Returns the unparsed text, so a search covers keys and values alike wherever in a line they
    // stand.
    std::string Raw(const std::string& file) {
        std::ifstream f(dir + "/" + file);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    std::string dir;
};

}  // namespace

TEST_F(SdkTest, AnalyticsEventsAreJournalledWithTypedParametersWhileCollecting) {
    auto& a = engine::sdk::PlatformAnalytics::Get();
    a.LogEvent("novra_level_finished");
    a.LogEvent("ad_impression", {{"ad_platform", std::string("AppLovin")}, {"value", 0.25}});
    a.SetCollectionEnabled(false);
    a.LogEvent("dropped");
    a.SetCollectionEnabled(true);
    auto lines = Journal("analytics_events.jsonl");
    // Three events were logged, but the one sent while collection was off is discarded, not held
    // back until collection resumes.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "novra_level_finished");
    EXPECT_TRUE(lines[0]["params"].empty());
    EXPECT_EQ(lines[1]["params"]["ad_platform"], "AppLovin");
    EXPECT_DOUBLE_EQ(lines[1]["params"]["value"].get<double>(), 0.25);
    EXPECT_TRUE(lines[1]["time"].is_number_integer());
    // Parameters keep their order.
    EXPECT_EQ(lines[1]["params"].begin().key(), "ad_platform");

    bool checked = false;
    a.CheckAndFixDependencies([&](bool ok) { checked = ok; });
    EXPECT_FALSE(checked) << "answers arrive on the main thread's pump";
    EXPECT_EQ(engine::sdk::Pump(), 1);
    EXPECT_TRUE(checked);
}

TEST_F(SdkTest, AttributionCredentialsNeverReachTheJournals) {
    const std::string token = "abcd1234tokenvalue";
    const std::string key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    auto& adjust = engine::sdk::AdjustSdk::Get();
    adjust.Start("", engine::sdk::AdjustSdk::Environment::Production,
                 engine::sdk::AdjustSdk::LogLevel::Suppress);
    EXPECT_FALSE(adjust.started()) << "no token, no start";
    adjust.Start(token, engine::sdk::AdjustSdk::Environment::Production,
                 engine::sdk::AdjustSdk::LogLevel::Suppress);
    EXPECT_TRUE(adjust.started());
    EXPECT_EQ(engine::sdk::TenjinSdk::GetInstance(""), nullptr);
    auto* t = engine::sdk::TenjinSdk::GetInstance(key);
    ASSERT_NE(t, nullptr);
    // Asking again with the same key returns the existing instance, so state such as the
    // connection and consent is not split between callers.
    EXPECT_EQ(engine::sdk::TenjinSdk::GetInstance(key), t);
    t->Connect();
    t->SendEvent("20_game_launch");
    EXPECT_EQ(Raw("attribution_adjust.jsonl").find(token), std::string::npos);
    EXPECT_EQ(Raw("attribution_tenjin.jsonl").find(key), std::string::npos);
    auto lines = Journal("attribution_adjust.jsonl");
    // The refused start with an empty token leaves no line; the single entry belongs to the second
    // call.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["environment"], "production");
}

TEST_F(SdkTest, TheSecondAttributionSdkRecordsEventsAndConsent) {
    auto* t = engine::sdk::TenjinSdk::GetInstance("KEY");
    ASSERT_NE(t, nullptr);
    t->SetCustomerUserId("device-1");
    t->Connect();
    t->SendEvent("10_interstitials_watched");
    t->OptOut();
    t->SendEvent("dropped");
    t->OptIn();
    t->SendEvent("3_level_reached");
    std::vector<std::string> events;
    // The journal also holds calls of other kinds, such as connecting, so the event lines are
    // picked out by their call field.
    for (auto& l : Journal("attribution_tenjin.jsonl"))
        if (l["call"] == "event") events.push_back(l["event"]);
    // An event sent after OptOut is lost, and OptIn does not bring it back.
    EXPECT_EQ(events, (std::vector<std::string>{"10_interstitials_watched", "3_level_reached"}));

    std::map<std::string, std::string> answer;
    t->GetDeferredDeeplink([&](const auto& m) { answer = m; });
    // Nothing has been delivered yet. The callback writes to answer by reference, so answer has to
    // live until the Pump below has run.
    EXPECT_TRUE(answer.empty());
    engine::sdk::Pump();
    EXPECT_EQ(answer["is_first_session"], "true");
    // A later run of the same install is no first session.
    engine::sdk::TenjinSdk::Install(nullptr);
    // Dropping the instance stands for a restart, while the data directory stays the same. The new
    // instance can only know of the earlier session from what was stored there.
    engine::sdk::TenjinSdk::GetInstance("KEY")->GetDeferredDeeplink(
        [&](const auto& m) { answer = m; });
    engine::sdk::Pump();
    EXPECT_EQ(answer["is_first_session"], "false");
}

TEST(Haptics, EveryRequestIsRecordedInOrder) {
    auto& h = engine::sdk::Haptics::Get();
    // The Haptics object is shared by the process, so requests recorded before this test are
    // thrown away first.
    h.TakeRecorded();
    using P = engine::sdk::HapticPreset;
    for (P p : {P::Selection, P::HeavyImpact, P::SoftImpact, P::Failure})
        h.Play(p);
    EXPECT_EQ(h.TakeRecorded(),
              (std::vector<P>{P::Selection, P::HeavyImpact, P::SoftImpact, P::Failure}));
    // TakeRecorded hands over the list and empties it, so a second call returns nothing.
    EXPECT_TRUE(h.TakeRecorded().empty());
}
