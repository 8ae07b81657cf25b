// The rendered sound content: every clip the game plays exists, levels sit in range, loops
// join without a click and the shipped encoding sounds like its master.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/assets/asset_db.h"
#include "platform/audio/audio.h"
#include "test_support.h"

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

// How far lossy coding may move a clip's peak above its master's.
constexpr double kCodecPeakLift = 1.5;

double RmsDb(const engine::AudioClip& c) {
    double e = 0;
    for (int16_t s : c.samples)
        e += double(s) * s;
    double rms = c.samples.empty() ? 0.0 : std::sqrt(e / double(c.samples.size()));
    return 20 * std::log10(std::max(1.0, rms) / 32768.0);
}

double PeakDb(const engine::AudioClip& c) {
    int peak = 0;
    for (int16_t s : c.samples)
        peak = std::max(peak, std::abs(int(s)));
    return 20 * std::log10(std::max(1, peak) / 32768.0);
}

class SoundContent : public ::testing::Test {
  protected:
    void SetUp() override { engine::AssetDb::Get().SetRoot(testing_support::AssetsDir()); }
    // The clip's samples, decoded whole where the game streams it (the music).
    std::shared_ptr<engine::AudioClip> Clip(const std::string& path) {
        return Whole(engine::AssetDb::Get().Load<engine::AudioClip>("Sounds/" + path));
    }
    static std::shared_ptr<engine::AudioClip> Whole(std::shared_ptr<engine::AudioClip> c) {
        if (!c || !c->streamed()) return c;
        std::string error;
        auto whole = engine::AudioClip::Decode(c->encoded, error);
        EXPECT_TRUE(whole) << c->path << ": " << error;
        if (whole) whole->path = c->path;
        return whole;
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
        // Peaks near full scale and levels close to each other, as shipped games have.
        double peak = PeakDb(*c);
        // The masters peak at -1.5 to -3 dBFS; Vorbis coding lifts the sharpest peaks (noise
        // bursts) by up to 1.3 dB, never to full scale.
        EXPECT_GE(peak, -3.5);
        EXPECT_LE(peak, -0.1);
        double rms = RmsDb(*c);
        EXPECT_GE(rms, -23.0);
        EXPECT_LE(rms, -11.0);
    }
}

TEST_F(SoundContent, AMusicLoopOfAMinuteAndAHalfOrMoreSitsUnderTheEffects) {
    auto all = engine::AssetDb::Get().LoadAll<engine::AudioClip>("Sounds/Musics");
    ASSERT_FALSE(all.empty());
    double longest = 0;
    for (auto& streamed : all) {
        auto c = Whole(streamed);
        ASSERT_TRUE(c);
        longest = std::max(longest, c->length());
        EXPECT_LT(PeakDb(*c), -4.0 + kCodecPeakLift) << c->path << " peaks under the effects";
        EXPECT_LT(RmsDb(*c), -18.0) << c->path << " plays a little under the effects";
    }
    EXPECT_GE(longest, 90.0) << "the music does not repeat every half minute";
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

// The shipped Ogg Vorbis clips against the WAV masters they were encoded from (kept in the
// build tree): the same length to the sample, and the same loudness, peak and envelope within
// what no listener hears.
TEST_F(SoundContent, EncodedClipsMatchTheirMasters) {
    namespace fs = std::filesystem;
    const fs::path masters = fs::path(testing_support::AssetsDir()).parent_path() / "sound_masters";
    ASSERT_TRUE(fs::is_directory(masters)) << masters;
    auto decode = [](const fs::path& file) {
        std::ifstream f(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::string error;
        auto clip = engine::AudioClip::Decode(bytes, error);
        EXPECT_TRUE(clip) << file << ": " << error;
        return clip;
    };
    auto rmsDb = [](const std::vector<int16_t>& s, size_t from, size_t n) {
        double e = 0;
        for (size_t i = from; i < from + n; ++i)
            e += double(s[i]) * s[i];
        return 20 * std::log10(std::sqrt(e / double(std::max<size_t>(n, 1))) / 32768.0 + 1e-9);
    };
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(masters)) {
        if (entry.path().extension() != ".wav") continue;
        const std::string rel = fs::relative(entry.path(), masters).replace_extension().string();
        SCOPED_TRACE(rel);
        auto master = decode(entry.path());
        auto shipped = Clip(rel);
        ASSERT_TRUE(master && shipped);
        EXPECT_TRUE(fs::exists(fs::path(testing_support::AssetsDir()) / "Sounds" / (rel + ".ogg")));
        ASSERT_EQ(shipped->sampleRate, master->sampleRate);
        ASSERT_EQ(shipped->channels, master->channels);
        ASSERT_EQ(shipped->samples.size(), master->samples.size());
        const auto &a = master->samples, &b = shipped->samples;
        EXPECT_NEAR(rmsDb(b, 0, b.size()), rmsDb(a, 0, a.size()), 1.0);
        EXPECT_LE(PeakDb(*shipped), PeakDb(*master) + kCodecPeakLift);
        EXPECT_GE(PeakDb(*shipped), PeakDb(*master) - 1.5);
        // 20 ms windows wherever the master is within 30 dB of its own peak (the coding
        // error follows the clip's level; the quiet tails of a loud clip are not compared).
        const size_t n = size_t(0.02 * master->sampleRate) * size_t(master->channels);
        const double floor = PeakDb(*master) - 30.0;
        double worst = 0;
        for (size_t i = 0; i + n <= a.size(); i += n)
            if (double m = rmsDb(a, i, n); m > floor)
                worst = std::max(worst, std::abs(rmsDb(b, i, n) - m));
        EXPECT_LT(worst, 1.5);
        ++compared;
    }
    EXPECT_GE(compared, int(std::size(kEffects)) + 1);
}
