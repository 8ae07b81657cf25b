// The autoplay bot through the real binary: a full headless level won, and the same seed
// giving the same lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace {

struct BotRun {
    std::string out;
    int code = -1;
};

/// The game binary headless with `args` on the store in `dataDir`; its output and exit code.
BotRun Game(const std::string& args, const std::string& dataDir) {
    const char* bin = std::getenv("PJ_BINARY");
    BotRun r;
    if (!bin) return r;
    std::string cmd = std::string(bin) + " --headless " + args + " --assets " +
                      testing_support::AssetsDir() + " --data-dir " + dataDir + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p))
        r.out += buf.data();
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

BotRun Autoplay(int levels, int seed) {
    return Game("--autoplay --levels " + std::to_string(levels) + " --seed " + std::to_string(seed),
                testing_support::TempDir("autoplay"));
}

TEST(Autoplay, WinsTheFirstLevelHeadless) {
    BotRun r = Autoplay(1, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("level=1 boss=0 result=WIN frames=[0-9]+ vehicle=0 balloons=[1-9][0-9]* "
                          "cause=none stalled=0 bot=good\n")))
        << r.out;
}

TEST(Autoplay, TheSameSeedPlaysTheSameGame) {
    BotRun a = Autoplay(3, 7);
    BotRun b = Autoplay(3, 7);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.out, b.out);
    int lines = 0;
    for (char c : a.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 3);
}

}  // namespace

namespace {

/// A store in which a boss level is due: the seventh normal win has just been won.
std::string BossDue(int boss) {
    std::string dir = testing_support::TempDir("autoplay_boss");
    engine::Prefs& p = engine::Prefs::Get();
    p.Open(dir);
    p.DeleteAll();
    p.SetInt("LEVEL1", 8);
    p.SetInt("BossReady1", 1);
    p.SetInt("LevelBoss1", boss);
    p.Close();
    return dir;
}

TEST(Autoplay, BeatsEachBoss) {
    ASSERT_TRUE(std::getenv("PJ_BINARY"));
    for (int boss = 0; boss < 3; ++boss) {
        BotRun r = Game("--autoplay --levels 1 --seed 1", BossDue(boss));
        ASSERT_EQ(r.code, 0);
        const std::string& out = r.out;
        EXPECT_TRUE(std::regex_match(
            out, std::regex("level=8 boss=1 result=WIN frames=[0-9]+ .* stalled=0 bot=good\n")))
            << "boss " << boss << ": " << out;
    }
}

}  // namespace

namespace {

// The run's start and vehicle from the command line, through the shipped game.
TEST(Autoplay, StartsWhereTheCommandLineSays) {
    ASSERT_TRUE(std::getenv("PJ_BINARY"));
    struct Case {
        const char* args;
        const char* line;
    };
    const Case cases[] = {
        {"--level 3 --vehicle 2", "level=3 boss=0 result=WIN frames=[0-9]+ vehicle=2 .*"},
        {"--boss 2", "level=15 boss=1 result=WIN frames=[0-9]+ vehicle=0 .*"},
        // A rider who never floats drops into the moat before the first wall.
        {"--bot never --level 2",
         "level=2 boss=0 result=LOSE frames=[0-9]+ vehicle=0 balloons=[0-9]+ cause=water "
         "stalled=0 bot=never"},
    };
    for (const Case& c : cases) {
        BotRun r = Game(std::string("--autoplay --levels 1 --seed 1 ") + c.args,
                        testing_support::TempDir("autoplay_start"));
        ASSERT_EQ(r.code, 0);
        const std::string& out = r.out;
        EXPECT_TRUE(std::regex_match(out, std::regex(std::string(c.line) + "\n")))
            << c.args << ": " << out;
    }
}

}  // namespace
