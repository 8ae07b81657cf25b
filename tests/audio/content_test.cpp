// The rendered sound content: every clip the game plays exists, levels sit in range and loops
// join without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/assets/asset_db.h"
#include "platform/audio/audio.h"

namespace {

const char* const kEffects[] = {"Ve_No_Run",
                                "Ve_Ho_Float",
                                "Ve_Spin_Spin",
                                "Ve_Spin_ChargePrepare",
                                "Ve_Spin_ChargeLaunch",
                                "Ve_Wal_JumpPrepare",
                                "Ve_Wal_JumpStart",
                                "Ve_Wal_JumpLand",
                                "Ve_Wal_Walk1",
                                "Ve_Wal_Walk2",
                                "Ve_Wal_Walk3",
                                "Ve_Wal_Walk4",
                                "Ve_Wal_Walk5",
                                "Ve_Spid_Walk1",
                                "Ve_Spid_Walk2",
                                "Ve_Spid_Walk3",
                                "Ve_Spid_Walk4",
                                "Ve_Spid_Walk5",
                                "Ve_Spid_ChangeWeapon",
                                "Ve_Com_BallonObtain",
                                "Ve_Com_BalloonExplode",
                                "Ve_Com_BalloonUse",
                                "Ve_Com_StepBack",
                                "Ve_Com_Stunned",
                                "Wea_BS_Rise",
                                "Wea_Swo_Swing",
                                "Wea_Spe_Swing",
                                "Wea_Bla_Swing",
                                "Wea_Dri_Rise",
                                "Wea_Co_Collision",
                                "Wea_Co_Explosion",
                                "Wea_Co_Upgrade",
                                "Wea_Co_LevelUp",
                                "Me_Common_Click",
                                "Me_Common_Confirmation",
                                "Me_MG_LevelBegin",
                                "Me_MG_ArenaEnter",
                                "Me_MW_WinJingle",
                                "Me_MW_VehicleObtain",
                                "Me_ML_LoseJingle"};
const char* const kLoops[] = {"Effects/Ve_No_Run", "Effects/Ve_Ho_Float", "Effects/Ve_Spin_Spin",
                              "Musics/Mu_Game_Main"};

double PeakDb(const engine::AudioClip& c) {
    int peak = 0;
    for (int16_t s : c.samples)
        peak = std::max(peak, std::abs(int(s)));
    return 20 * std::log10(std::max(1, peak) / 32768.0);
}

class SoundContent : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* assets = std::getenv("PJ_ASSETS");
        ASSERT_NE(assets, nullptr);
        engine::AssetDb::Get().SetRoot(assets);
    }
    std::shared_ptr<engine::AudioClip> Clip(const std::string& path) {
        return engine::AssetDb::Get().Load<engine::AudioClip>("Sounds/" + path);
    }
};

}  // namespace

TEST_F(SoundContent, EveryEffectExistsWithinTheLoudnessRange) {
    for (const char* name : kEffects) {
        SCOPED_TRACE(name);
        auto c = Clip(std::string("Effects/") + name);
        ASSERT_TRUE(c);
        EXPECT_GT(c->length(), 0.03);
        EXPECT_LT(c->length(), 5.0);
        double peak = PeakDb(*c);
        EXPECT_GE(peak, -20.0);
        EXPECT_LE(peak, -6.0);
    }
}

TEST_F(SoundContent, AMusicLoopOfHalfAMinuteOrMoreExists) {
    auto all = engine::AssetDb::Get().LoadAll<engine::AudioClip>("Sounds/Musics");
    ASSERT_FALSE(all.empty());
    double longest = 0;
    for (auto& c : all) {
        longest = std::max(longest, c->length());
        EXPECT_LT(PeakDb(*c), -1.0) << c->path << " must not clip";
    }
    EXPECT_GE(longest, 30.0);
}

TEST_F(SoundContent, LoopsJoinWithoutAStep) {
    for (const char* path : kLoops) {
        SCOPED_TRACE(path);
        auto c = Clip(path);
        ASSERT_TRUE(c);
        const auto& s = c->samples;
        ASSERT_GT(s.size(), 100u);
        // The jump from the last sample back to the first is no larger than the usual steps.
        double sum = 0;
        for (size_t i = 1; i < s.size(); ++i)
            sum += std::abs(double(s[i]) - s[i - 1]);
        double meanStep = sum / double(s.size() - 1);
        EXPECT_LE(std::abs(double(s.back()) - s.front()), 4 * meanStep + 64);
        // Steady drive loops have no level jump either (music may start on a downbeat).
        if (std::string(path).rfind("Effects/", 0) != 0) continue;
        auto rms = [&](size_t from, size_t n) {
            double e = 0;
            for (size_t i = from; i < from + n; ++i)
                e += double(s[i]) * s[i];
            return std::sqrt(e / double(n));
        };
        size_t n = size_t(0.02 * c->sampleRate);
        double head = rms(0, n), tail = rms(s.size() - n, n);
        EXPECT_LT(std::abs(20 * std::log10((head + 1) / (tail + 1))), 9.0);
    }
}
