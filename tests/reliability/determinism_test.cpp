// Two headless runs with the same seed end in the same state: the same store and the same
// fighter positions in the last frame, bit for bit.
#include <gmock/gmock.h>

#include "game_process.h"
#include "test_support.h"

namespace reliability {
namespace {

struct Ending {
    std::string levels;  // the result lines
    std::string hash;
};

Ending Play(int seed, const std::vector<std::string>& how) {
    std::vector<std::string> args = {"--seed", std::to_string(seed), "--state-hash"};
    args.insert(args.end(), how.begin(), how.end());
    GameRun run;
    run.args = HeadlessArgs(testing_support::TempDir("determinism"), args);
    GameResult r = RunGame(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Ending e;
    for (const std::string& l : LinesStartingWith(r.out, "level="))
        e.levels += l + "\n";
    auto h = LinesStartingWith(r.out, "hash=");
    EXPECT_THAT(h, testing::SizeIs(1)) << r.out;
    if (!h.empty()) e.hash = h[0];
    return e;
}

TEST(Determinism, TheSameSeedEndsInTheSameStoreAndFighterPositions) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // Cut in the middle of the second level, the fighters on the move.
    const std::vector<std::string> how = {"--autoplay", "--levels", "100", "--frames", "2200"};
    Ending a = Play(21, how);
    Ending b = Play(21, how);
    EXPECT_FALSE(a.levels.empty());
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_THAT(a.hash, testing::MatchesRegex("hash=[0-9a-f]{16}"));
    // The hash must see the state: ten frames less is another position.
    EXPECT_NE(Play(21, {"--autoplay", "--levels", "100", "--frames", "2190"}).hash, a.hash);
}

// The bot's game does not depend on the window: a windowed run steps the same fixed 1/60 s and
// its touches read the same stick values at any view size.
TEST(Determinism, AWindowAtAnySizePlaysTheHeadlessGame) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    // Into the runner track, with steering and pickups.
    const std::vector<std::string> how = {"--seed",   "3", "--state-hash", "--autoplay",
                                          "--levels", "1", "--frames",     "700"};
    const Ending headless = Play(3, {"--autoplay", "--levels", "1", "--frames", "700"});
    ASSERT_THAT(headless.hash, testing::MatchesRegex("hash=[0-9a-f]{16}"));
    for (const char* size : {"432x936", "720x1560"}) {
        GameRun run;
        run.args = {"--assets",      Assets(), "--data-dir", testing_support::TempDir("windowed"),
                    "--window-size", size};
        run.args.insert(run.args.end(), how.begin(), how.end());
        run.env = {{"SDL_VIDEODRIVER", "offscreen"}};
        GameResult r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto h = LinesStartingWith(r.out, "hash=");
        ASSERT_THAT(h, testing::SizeIs(1)) << r.out;
        EXPECT_EQ(h[0], headless.hash) << "window " << size;
    }
}

// Optimisations must not change play: these runs end in the states recorded before them. A
// deliberate change of play (levels, balance, arithmetic) records new values here. The ARM64
// build runs this too, under qemu: a phone plays the same game.
TEST(Determinism, FixedSeedsEndInTheRecordedStates) {
    ASSERT_FALSE(Binary().empty()) << "PJ_BINARY is not set";
    struct Case {
        int seed;
        std::vector<std::string> how;
        const char* hash;
    };
    const Case cases[] = {
        {1, {"--autoplay", "--levels", "10"}, "hash=f49f303499848b69"},
        {1, {"--autoplay", "--levels", "100", "--frames", "2200"}, "hash=900ce354e0dc9d6e"},
        {21, {"--autoplay", "--levels", "100", "--frames", "7000"}, "hash=a1b6acfd806984dc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.how) + " seed " + std::to_string(c.seed));
        EXPECT_EQ(Play(c.seed, c.how).hash, c.hash);
    }
}

}  // namespace
}  // namespace reliability
