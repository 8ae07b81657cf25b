// The two attribution wrappers behind the attribution hub, over recording SDK doubles.
#include <cstdlib>

#include "platform/sdk/adjust_sdk.h"
#include "platform/sdk/sdk_common.h"
#include "platform/sdk/tenjin_sdk.h"
#include "services/mmp/tenjin_manager.h"
#include "services/services_fixture.h"

using orlune::TenjinManager;

namespace {
// One constant serves both ends: the key put in the environment is compared with the one the SDK
// receives, and the logs are searched for it.
constexpr const char* kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
constexpr const char* kToken = "tok3n5ecret";

// The doubles are created by the SDK's install hooks and know nothing of the test, so they reach
// its list through this pointer. It is null outside SetUp and TearDown, and calls are then
// dropped.
std::vector<std::string>* g_calls = nullptr;
void Call(const std::string& c) {
    if (g_calls) g_calls->push_back(c);
}

class RecordingAdjust : public engine::sdk::AdjustSdk {
  public:
    // Token, environment and log level go into one entry, so a single comparison covers the order
    // and the arguments.
    void Start(const std::string& token, Environment env, LogLevel level) override {
        started_ = true;
        Call("adjust:start " + token +
             (env == Environment::Production ? " production" : " sandbox") +
             (level == LogLevel::Suppress ? " quiet" : " verbose"));
    }
    bool started() const override { return started_; }
    void TrackEvent(const std::string& e) override { Call("adjust:event " + e); }
    bool started_ = false;
};

class RecordingTenjin : public engine::sdk::TenjinSdk {
  public:
    // Keeps the answer that the later deep link request will be given.
    explicit RecordingTenjin(std::map<std::string, std::string> answer)
        : answer_(std::move(answer)) {}
    void SetCustomerUserId(const std::string& id) override { Call("tenjin:user " + id); }
    void Connect() override { Call("tenjin:connect"); }
    void GetDeferredDeeplink(DeeplinkHandler h) override {
        Call("tenjin:deeplink");
        // The answer is copied into the posted function, which therefore does not need this double
        // to be alive when it runs. Posting also means the handler is not called inside the
        // request.
        auto a = answer_;
        engine::sdk::Post([h, a] { h(a); });
    }
    void SubscribeAppLovinImpressions() override { Call("tenjin:impressions"); }
    void SendEvent(const std::string& name) override { Call("tenjin:event " + name); }
    void OptIn() override { Call("tenjin:opt_in"); }
    void OptOut() override { Call("tenjin:opt_out"); }
    std::map<std::string, std::string> answer_;
};

class MmpTest : public ServicesFixture {
  protected:
    // The environment key and both doubles must be in place before a test builds the hub, since
    // the wrappers pick them up when they start.
    void SetUp() override {
        ServicesFixture::SetUp();
        g_calls = &calls;
        setenv(TenjinManager::KEY_ENV, kKey, 1);
        engine::sdk::AdjustSdk::Install(std::make_unique<RecordingAdjust>());
        Answer({{"ad_network", "organic"}});
        // A fixed device key makes the recorded user entry predictable.
        TenjinManager::DeviceKeyProvider() = [] { return std::string("device-42"); };
    }
    void TearDown() override {
        // Cleared first, because the list is a member of this fixture and the doubles must not
        // write to it while things are taken down. The key and the provider are undone too, so
        // they do not leak into the next test.
        g_calls = nullptr;
        unsetenv(TenjinManager::KEY_ENV);
        engine::sdk::AdjustSdk::Install(nullptr);
        engine::sdk::TenjinSdk::Install(nullptr);
        TenjinManager::DeviceKeyProvider() = nullptr;
        ServicesFixture::TearDown();
    }
    // Installs a factory instead of an object, so the key passed for the instance can be recorded.
    // It is written as "key" or "other key" and never spelled out. The answer is captured by value
    // because the factory outlives this call.
    void Answer(std::map<std::string, std::string> a) {
        engine::sdk::TenjinSdk::Install([a](const std::string& key) {
            Call(std::string("tenjin:instance ") + (key == kKey ? "key" : "other key"));
            return std::make_unique<RecordingTenjin>(a);
        });
    }
    // The patch has to be set before the hub is created, here and in BuildWith.
    void BootWith(engine::Json config) {
        orlune::NovraConfig::SetPatch(std::move(config));
        Boot(false);
    }
    /// The hub created, before its first frame (the ad SDK has not answered yet).
    void BuildWith(engine::Json config) {
        orlune::NovraConfig::SetPatch(std::move(config));
        root = engine::InstantiateJson(HubTemplate(false), "NovraManager");
        hub = orlune::NovraManager::instance();
    }
    orlune::MmpManager& mmp() { return *hub->mmpManager(); }
    TenjinManager& tenjin() { return *root->Find("TenjinManager")->GetComponent<TenjinManager>(); }
    std::vector<std::string> calls;
};
}  // namespace

TEST_F(MmpTest, TheAdSdkReadyNotificationStartsBothInOrderAndOnlyTheSecondGetsEvents) {
    BuildWith({{"MmpAdjust", true}, {"MmpTenjin", true}, {"MmpAdjustAppToken", kToken}});
    // Both wrappers are registered before the first frame, but the Tenjin object is still
    // inactive: it is switched on by the start.
    ASSERT_EQ(mmp().mmps().size(), 2u);
    EXPECT_FALSE(root->Find("TenjinManager")->activeSelf());
    int inits = 0;
    mmp().OnMmpsInit.Add([&inits] { ++inits; });
    // Stops at the first notification and gives up after ten frames. The count checked next shows
    // that it came once.
    for (int i = 0; i < 10 && !inits; ++i)
        Frames(1);
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(root->Find("AdjustManager")->activeSelf());
    EXPECT_TRUE(root->Find("TenjinManager")->activeSelf());
    // Sent after the start, the event and the refused consent reach Tenjin alone; the list below
    // has no event entry for Adjust.
    mmp().SendEvent("20_game_launch");
    mmp().SetConsent(false);
    const std::vector<std::string> expected = {
        std::string("adjust:start ") + kToken + " production quiet",
        "tenjin:instance key",
        "tenjin:user device-42",
        "tenjin:connect",
        "tenjin:deeplink",
        "tenjin:impressions",
        "tenjin:event 20_game_launch",
        "tenjin:opt_out",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(MmpTest, AnEmptyTokenWarnsAndLeavesTheFirstSdkAloneWhileTheSecondStarts) {
    engine::log::SetCapture(true);
    BootWith({{"MmpAdjust", true}, {"MmpTenjin", true}, {"MmpAdjustAppToken", ""}});
    mmp().Init();
    bool warned = false;
    // Empties the captured log; one matching line is enough.
    for (auto& l : engine::log::TakeCaptured())
        warned |=
            l.find("[ADJUST] you active adjust but you forget the AppToken") != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_FALSE(engine::sdk::AdjustSdk::Get().started());
    EXPECT_TRUE(tenjin().started());
    // Being the very first entry, this shows that Adjust recorded nothing before it.
    EXPECT_EQ(calls.front(), "tenjin:instance key");
}

TEST_F(MmpTest, EventsBeforeTheStartAreIgnored) {
    BuildWith({{"MmpTenjin", true}});
    // Built without a frame, so this event and the consent arrive before the SDK has started.
    mmp().SendEvent("early");
    mmp().SetConsent(true);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(tenjin().started());
    Frames(3);
    EXPECT_TRUE(tenjin().started());
    // Early events are dropped and not queued: the start does not send them afterwards.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tenjin:event early"), 0);
}

TEST_F(MmpTest, DisabledWrappersAreNeitherStartedNorSentEvents) {
    // The token is given although Adjust is off, so the switch alone must keep it from starting.
    BootWith({{"MmpAdjust", false}, {"MmpTenjin", false}, {"MmpAdjustAppToken", kToken}});
    EXPECT_TRUE(mmp().mmps().empty());
    mmp().Init();
    mmp().SendEvent("x");
    EXPECT_TRUE(calls.empty());
}

TEST_F(MmpTest, WithoutAKeyTheSecondSdkIsNotStarted) {
    setenv(TenjinManager::KEY_ENV, "", 1);  // wins over the settings asset's development key
    BootWith({{"MmpAdjust", false}, {"MmpTenjin", true}});
    mmp().Init();
    mmp().SendEvent("x");
    EXPECT_FALSE(tenjin().started());
    EXPECT_TRUE(calls.empty());
}

TEST_F(MmpTest, TheDeepLinkAnswerFillsTheAttributionRecord) {
    struct Row {
        std::map<std::string, std::string> answer;
        bool clicked, first;
    };
    // The flags accept "true" in any mix of case, while "yes" and "1" count as false. The last row
    // fills the text fields and leaves the click flag out, which reads as false.
    const Row rows[] = {
        {{{"ad_network", "organic"}}, false, false},
        {{{"clicked_tenjin_link", "TRUE"}, {"is_first_session", "True"}}, true, true},
        {{{"clicked_tenjin_link", "yes"}, {"is_first_session", "1"}}, false, false},
        {{{"ad_network", "net"},
          {"campaign_id", "c1"},
          {"campaign_name", "Spring"},
          {"site_id", "s"},
          {"referrer", "r"},
          {"advertising_id", "ad"},
          {"deferred_deeplink_url", "popjoust://level/3"},
          {"is_first_session", "true"}},
         false,
         true},
    };
    for (const Row& r : rows) {
        // The answer must be installed before the hub is built, and each row gets a scene and hub
        // of its own so that no record carries over.
        Answer(r.answer);
        scene = std::make_unique<engine::Scene>();
        BuildWith({{"MmpAdjust", false}, {"MmpTenjin", true}});
        EXPECT_FALSE(tenjin().tenjinData.is_init);  // the answer comes on a later frame
        Frames(4);
        const orlune::TenjinData& d = tenjin().tenjinData;
        EXPECT_TRUE(d.is_init);
        // Gives what the record should hold for a key: its text, or no value when the answer lacks
        // it, which is different from an empty string.
        auto get = [&r](const char* k) -> std::optional<std::string> {
            auto it = r.answer.find(k);
            if (it == r.answer.end()) return std::nullopt;  // posted as null
            return it->second;
        };
        EXPECT_EQ(d.ad_network, get("ad_network"));
        EXPECT_EQ(d.campaign_id, get("campaign_id"));
        EXPECT_EQ(d.campaign_name, get("campaign_name"));
        EXPECT_EQ(d.site_id, get("site_id"));
        EXPECT_EQ(d.referrer, get("referrer"));
        EXPECT_EQ(d.advertising_id, get("advertising_id"));
        EXPECT_EQ(d.deferred_deeplink_url, get("deferred_deeplink_url"));
        EXPECT_EQ(d.clicked_tenjin_link, r.clicked);
        EXPECT_EQ(d.is_first_session, r.first);
        // Analytics reads the attribution through this function, so it has to be set and return
        // the same record.
        ASSERT_TRUE(orlune::AnalyticsManager::tenjinProvider);
        EXPECT_EQ(orlune::AnalyticsManager::tenjinProvider().campaign_name, d.campaign_name);
        EXPECT_TRUE(orlune::AnalyticsManager::tenjinProvider().is_init);
        scene->Quit();
    }
}

TEST_F(MmpTest, KeysAndTokensNeverReachTheLogs) {
    // Capturing starts before the boot, so messages written while the hub is built are searched as
    // well.
    engine::log::SetCapture(true);
    BootWith({{"MmpAdjust", true}, {"MmpTenjin", true}, {"MmpAdjustAppToken", kToken}});
    // Replaces the key after the boot with a malformed one; neither it nor the earlier key and
    // token may appear in a message.
    setenv(TenjinManager::KEY_ENV, "short-bad-key", 1);
    mmp().Init();
    Frames(2);
    for (auto& l : engine::log::TakeCaptured()) {
        EXPECT_EQ(l.find(kToken), std::string::npos) << l;
        EXPECT_EQ(l.find("short-bad-key"), std::string::npos) << l;
        EXPECT_EQ(l.find(kKey), std::string::npos) << l;
    }
}
