/*
 * Checks the vibration service by reading back the presets that reached the haptics layer. Each
 * operation has its own rate-limit key, which an extra key can split further, and the limits run
 * on game time. A test therefore calls operations, moves or freezes the clock with Frames and the
 * time scale, and takes the recorded presets, which also clears them for the next check.
 */
#include "services_fixture.h"

using engine::sdk::HapticPreset;
using P = std::vector<HapticPreset>;

class VibrationTest : public ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        Boot();
        // Drops what booting may have recorded, so tests start from an empty list.
        engine::sdk::Haptics::Get().TakeRecorded();
    }
    P Played() { return engine::sdk::Haptics::Get().TakeRecorded(); }
};

TEST_F(VibrationTest, RepeatsOfOneKeyAreDroppedOtherKeysPlay) {
    auto& v = vibration();
    v.LightImpact();
    v.LightImpact();
    v.MediumImpact();
    v.LightImpact(0.03f, "Enemy");
    EXPECT_EQ(Played(), (P{HapticPreset::LightImpact, HapticPreset::MediumImpact,
                           HapticPreset::LightImpact}));
    Frames(1, 0.05);
    v.LightImpact();
    EXPECT_EQ(Played(), P{HapticPreset::LightImpact});
}

TEST_F(VibrationTest, SmartImpactPicksTheStrengthWithStrictThresholds) {
    struct Case {
        float impact;
        HapticPreset preset;
    };
    // The cuts lie at 0.33 and 0.66, and a value on a cut falls to the weaker side: 0.66 is
    // medium, 0.67 heavy. A negative value counts as light.
    const Case cases[] = {{0.9f, HapticPreset::HeavyImpact},   {0.67f, HapticPreset::HeavyImpact},
                          {0.66f, HapticPreset::MediumImpact}, {0.5f, HapticPreset::MediumImpact},
                          {0.34f, HapticPreset::MediumImpact}, {0.33f, HapticPreset::LightImpact},
                          {0.2f, HapticPreset::LightImpact},   {-1.0f, HapticPreset::LightImpact}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impact);
        // No frame runs between rows, so a shared key would drop later ones.
        vibration().SmartImpact(c.impact, 0.03f, "k" + std::to_string(i++));
        EXPECT_EQ(Played(), P{c.preset});
    }
    // The chosen operation's key limits it: a medium right after a smart medium is dropped.
    vibration().SmartImpact(0.5f);
    vibration().MediumImpact();
    vibration().HeavyImpact();
    EXPECT_EQ(Played(), (P{HapticPreset::MediumImpact, HapticPreset::HeavyImpact}));
}

TEST_F(VibrationTest, EveryOperationPlaysItsPreset) {
    auto& v = vibration();
    v.SoftImpact(), v.LightImpact(), v.MediumImpact(), v.HeavyImpact(), v.RigidImpact();
    v.Failure(), v.Selection(), v.Success(), v.Warning();
    EXPECT_EQ(Played(),
              (P{HapticPreset::SoftImpact, HapticPreset::LightImpact, HapticPreset::MediumImpact,
                 HapticPreset::HeavyImpact, HapticPreset::RigidImpact, HapticPreset::Failure,
                 HapticPreset::Selection, HapticPreset::Success, HapticPreset::Warning}));
    EXPECT_EQ(int(HapticPreset::SoftImpact), 8);
    EXPECT_EQ(int(HapticPreset::Selection), 0);
}

TEST_F(VibrationTest, SwitchedOffNothingVibratesAndNoLimitIsInherited) {
    data().SetVibration(false);
    // No frame runs in this test, so a refused request that stored its key would block the last
    // call; the count of zero shows that none is stored.
    vibration().HeavyImpact(10.0f);
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(vibration().KeyCount(), 0u);
    data().SetVibration(true);
    hub->novraConfig.Vibration = false;
    vibration().HeavyImpact(10.0f);
    EXPECT_TRUE(Played().empty());
    hub->novraConfig.Vibration = true;
    vibration().HeavyImpact();
    EXPECT_EQ(Played(), P{HapticPreset::HeavyImpact});
}

TEST_F(VibrationTest, AFrozenClockKeepsAKeyBlocked) {
    engine::Time::SetTimeScale(0);
    vibration().Success(0.001f);
    Frames(20);
    vibration().Success(0.001f);
    EXPECT_EQ(Played().size(), 1u);
    engine::Time::SetTimeScale(1);
    // One frame of about 0.017 s outlasts the 0.001 s limit.
    Frames(1);
    vibration().Success(0.001f);
    EXPECT_EQ(Played().size(), 1u);
}
