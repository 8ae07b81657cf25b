// The real game playing on its own, killed with SIGKILL at random moments: the next start
// always finds a sound store holding everything the finished frames wrote.
#include <gmock/gmock.h>
#include <signal.h>

#include <random>
#include <regex>

#include "game_process.h"
#include "store_check.h"
#include "test_support.h"

namespace reliability {
namespace {

struct LevelLine {
    int level = 0;
    bool boss = false;
    bool won = false;
    long long frames = 0;
};

// The bot leaves a fight that lasts past four minutes through the HUD's back button: that
// line reports a loss, but the game never counted the level as played.
constexpr long long kGiveUpFrames = 60 * 240;

bool ParseLevelLine(const std::string& line, LevelLine& out) {
    // The fields after the first four tell how the level went; only these are read here.
    static const std::regex re(
        "level=([0-9]+) boss=([01]) result=(WIN|LOSE) frames=([0-9]+)( [a-z]+=[a-z0-9]+)*");
    std::smatch m;
    if (!std::regex_match(line, m, re)) return false;
    out = {std::stoi(m[1]), m[2] == "1", m[3] == "WIN", std::stoll(m[4])};
    return true;
}

TEST(KilledGame, EveryKillLeavesASoundStoreWithAllFinishedLevels) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    const int kills = EnvInt("PJ_KILLS", 10);
    // Seeded: a failing sequence of kill moments can be played again.
    std::mt19937 rng(static_cast<unsigned>(EnvInt("PJ_KILL_SEED", 20261223)));
    // Early kills land in start-up and the store's first read, later ones in play, the end
    // screens and the interstitials between levels.
    std::uniform_real_distribution<double> moment(0.05, 4.0);
    const std::string dir = testing_support::TempDir("kills");

    StoreState before = ReadStore(dir);
    int levelsSeen = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        std::vector<LevelLine> finished;
        GameRun run;
        run.args = HeadlessArgs(
            dir, {"--autoplay", "--levels", "100000", "--seed", std::to_string(k + 1)});
        // Every other kill comes the moment a result is printed, right behind its commit,
        // however fast this build plays.
        const bool onResult = k % 2 == 1;
        // (A level the bot cannot end in a slow build is cut short all the same.)
        run.killAfterSeconds = onResult ? 40.0 : moment(rng);
        run.onLine = [&](const std::string& line, pid_t) {
            LevelLine l;
            if (!ParseLevelLine(line, l)) return true;
            finished.push_back(l);
            return !onResult;
        };
        GameResult r = RunGame(run);
        ASSERT_FALSE(r.timedOut) << "no result within the time-out";
        // Dying of anything but the kill is a crash.
        ASSERT_EQ(r.signal, SIGKILL) << "exit " << r.exitCode << "\n" << r.err;

        StoreState after = ReadStore(dir);
        ASSERT_TRUE(after.healthy);
        EXPECT_THAT(after.errors, testing::IsEmpty());
        EXPECT_THAT(SetAsideFiles(dir), testing::IsEmpty());
        EXPECT_GE(after.level, before.level) << "the level went backwards";
        EXPECT_GE(after.bosses, before.bosses);

        // A result line is printed after the frame that decided it was committed: each one is
        // a level played (and maybe won) that the store must have kept.
        int wins = 0, played = 0;
        for (const LevelLine& l : finished) {
            const bool gaveUp = !l.won && l.frames > kGiveUpFrames;
            wins += l.won;
            played += !gaveUp;
            if (l.won && !l.boss) {
                EXPECT_GT(after.level, l.level) << "won level " << l.level;
            }
            EXPECT_GE(after.level, l.level) << "level " << l.level;
        }
        EXPECT_GE(after.played, before.played + played) << after.json;
        EXPECT_GE(after.won, before.won + wins) << after.json;
        levelsSeen += static_cast<int>(finished.size());
        before = after;
    }
    RecordProperty("levels_finished", levelsSeen);
    EXPECT_GE(levelsSeen, kills / 2);
}

}  // namespace
}  // namespace reliability
