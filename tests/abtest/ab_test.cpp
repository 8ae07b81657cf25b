// The player's A/B sample: equal shares, assigned once and kept through configuration changes.
#include "platform/random/random.h"
#include "services/ab_testing/ab_testing_manager.h"
#include "services/services_fixture.h"

using orlune::ABTestingManager;

namespace {
// Boots the real hub with a chosen A/B configuration. The patch has to be set before Boot, because
// the sample is settled from the configuration during start-up.
class AbTest : public ServicesFixture {
  protected:
    ABTestingManager& ab() { return *hub->abTestingManager(); }
    void BootWith(engine::Json config) {
        orlune::NovraConfig::SetPatch(std::move(config));
        Boot(false);
    }
};
}  // namespace

TEST(AbPick, DrawsFallInEqualShares) {
    struct Row {
        float r;
        size_t count;
        int index;
    };
    // Each index owns an equal part of 0 to 1, with its lower bound included: of three, 0.33 x 3 =
    // 0.99 is still index 0 and 0.34 x 3 = 1.02 is index 1. A draw of exactly 1.0 lies past the
    // last part and gives -1, as does an empty list.
    const Row rows[] = {{0.0f, 3, 0},  {0.33f, 3, 0}, {0.34f, 3, 1}, {0.66f, 3, 1},
                        {0.67f, 3, 2}, {0.99f, 3, 2}, {1.0f, 3, -1}, {0.5f, 0, -1},
                        {0.49f, 2, 0}, {0.5f, 2, 1},  {0.7f, 1, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ABTestingManager::PickIndex(r.r, r.count), r.index) << r.r << " of " << r.count;
}

TEST(AbNames, FullNamesTrimTheSampleName) {
    EXPECT_EQ(ABTestingManager::ConvertSample(1, "boss-maps"), "1-boss-maps");
    EXPECT_EQ(ABTestingManager::ConvertSample(12, "  boss-maps \t"), "12-boss-maps");
    // With the third argument set, the name is trimmed but gets no version prefix.
    EXPECT_EQ(ABTestingManager::ConvertSample(2, " a ", true), "a");
    EXPECT_TRUE(ABTestingManager::ABSamplesContain({"a", "b"}, "b"));
    // The list lookup compares exactly and does not trim, unlike ConvertSample.
    EXPECT_FALSE(ABTestingManager::ABSamplesContain({"a", "b"}, " b"));
}

TEST_F(AbTest, ManyPlayersSplitIntoEqualSharesWithAFixedSeed) {
    BootWith({{"ABVersion", 1}, {"ABSamples", {"a", "b"}}});
    // Seeded after booting, so draws made during start-up cannot shift the sequence.
    engine::Random::Seed(1234);
    std::map<std::string, int> counts;
    const int players = 3000;
    engine::SceneObject* holder = scene->CreateObject("Players");
    for (int i = 0; i < players; ++i) {
        // Without this, each new manager would read back the first player's stored sample instead
        // of drawing.
        data().DeletePlayerSample();
        auto* fresh = holder->AddComponent<ABTestingManager>();
        ++counts[fresh->GetPlayerSample()];
        scene->DestroyImmediate(fresh);
    }
    // Two configured samples make three groups, because the control group takes a share of its
    // own.
    ASSERT_EQ(counts.size(), 3u);
    for (const char* s : {"1-control", "1-a", "1-b"})
        EXPECT_NEAR(counts[s], players / 3, 120) << s;  // about 4.4 standard deviations
}

TEST_F(AbTest, TheSameSeedGivesTheSameSample) {
    std::vector<std::string> seen;
    for (int run = 0; run < 2; ++run) {
        // The saved sample has to go too, or the second run would only read back the first run's
        // result and prove nothing about the seed.
        engine::Prefs::Get().DeleteAll();
        engine::Random::Seed(99);
        scene = std::make_unique<engine::Scene>();
        BootWith({{"ABSamples", {"a", "b", "c", "d"}}});
        seen.push_back(ab().GetPlayerSample());
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(AbTest, AssignedOnceAndKeptThroughConfigurationChanges) {
    BootWith({{"ABVersion", 1}, {"ABSamples", {"a"}}});
    // Replaces whatever the first boot drew, so the rest does not depend on chance.
    data().SetPlayerSample("1-a");  // as if drawn on an earlier launch
    Relaunch(false);
    EXPECT_EQ(ab().GetPlayerSample(), "1-a");
    EXPECT_TRUE(ab().IsPlayerSample("a"));
    EXPECT_TRUE(ab().IsPlayerSample("  a "));
    EXPECT_TRUE(ab().IsPlayerSampleContains("a"));
    EXPECT_FALSE(ab().IsPlayerSample("control"));

    // With version 2 a new draw would carry the prefix 2-, so an answer of 1-a can only be the
    // stored one, whichever seed is used.
    orlune::NovraConfig::SetPatch({{"ABVersion", 2}, {"ABSamples", {"a", "z"}}});
    for (int i = 0; i < 5; ++i) {
        engine::Random::Seed(static_cast<uint64_t>(i));
        Relaunch(false);
        EXPECT_EQ(ab().GetPlayerSample(), "1-a");
    }
    EXPECT_FALSE(ab().IsPlayerSample("a"));  // compares with 2-a
    EXPECT_FALSE(ab().IsPlayerSampleContains("a"));
    EXPECT_EQ(data().GetPlayerSample(), "1-a");
}

// Having no sample is itself an assignment. It is marked as stored, so a list that arrives with a
// later configuration does not trigger a draw for this player.
TEST_F(AbTest, NoSamplesConfiguredStoresEmptyForGood) {
    BootWith({{"ABSamples", engine::Json::array()}});
    EXPECT_EQ(ab().GetPlayerSample(), "");
    EXPECT_TRUE(data().HasPlayerSample());
    EXPECT_FALSE(ab().IsPlayerSample("control"));
    EXPECT_FALSE(ab().IsPlayerSample(""));
    orlune::NovraConfig::SetPatch({{"ABSamples", {"a"}}});
    Relaunch(false);
    EXPECT_EQ(ab().GetPlayerSample(), "");
}

TEST_F(AbTest, AnswersAreCachedForTheRun) {
    BootWith({{"ABSamples", {"a"}}});
    data().SetPlayerSample("1-a");
    Relaunch(false);
    EXPECT_TRUE(ab().IsPlayerSample("a"));
    // Changes the stored value behind the running manager, which keeps the answer it took at
    // launch.
    data().SetPlayerSample("1-control");
    EXPECT_TRUE(ab().IsPlayerSample("a"));
    EXPECT_FALSE(ab().IsPlayerSample("control"));  // the run's sample is still 1-a
}

// Each check compares with the build kind, so the test holds in both. The forced name need not be
// in the sample list; it is trimmed and given the current version, 4.
TEST_F(AbTest, ForcedSampleOnlyInDevelopmentBuildsAndNeverStored) {
    BootWith({{"ABSamples", {"a"}}, {"ABForcedSample", " boss-maps "}, {"ABVersion", 4}});
    const bool dev = orlune::NovraManager::IsTestBuild();
    EXPECT_EQ(ab().GetPlayerSample() == "4-boss-maps", dev);
    EXPECT_EQ(ab().IsPlayerSample("boss-maps"), dev);
    EXPECT_NE(data().GetPlayerSample(), "4-boss-maps");
}

TEST_F(AbTest, DebugLogNamesTheSampleAtStartInDevelopmentBuildsOnly) {
    // Capture starts before the boot because the line is written during start-up.
    engine::log::SetCapture(true);
    BootWith({{"ABSamples", {"a"}}, {"ABDebugLog", true}});
    bool logged = false;
    for (auto& l : engine::log::TakeCaptured())
        logged |= l.find("[AB Testing] : " + ab().GetPlayerSample()) != std::string::npos;
    EXPECT_EQ(logged, orlune::NovraManager::IsTestBuild());
}
