// The bot's command line and the start it writes into the store.
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/start_progress.h"
#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace {

std::optional<app::Options> Parse(std::vector<std::string> args, std::string& error) {
    return app::ParseOptions(args, error);
}

// Each row goes through the parser alone. An accepted row is checked for the bot profile and
// autoplay flag it yields, a rejected one only for leaving an error text.
TEST(BotOptions, ProfilesStartsAndVehicles) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        app::BotProfile bot;
        bool autoplay;
    };
    // Naming a bot turns autoplay on even without the autoplay switch, while a level, boss or
    // vehicle alone leaves it off. The rejected rows pin the limits: vehicle 4 passes but 5 and -1
    // do not, level 0 is too low, and a level and a boss cannot be given together.
    const Case cases[] = {
        {{"--autoplay"}, true, app::BotProfile::Good, true},
        {{"--bot", "never"}, true, app::BotProfile::Never, true},
        {{"--bot", "casual", "--levels", "3"}, true, app::BotProfile::Casual, true},
        {{"--bot", "good"}, true, app::BotProfile::Good, true},
        {{"--level", "7"}, true, app::BotProfile::Good, false},
        {{"--boss", "2", "--vehicle", "4"}, true, app::BotProfile::Good, false},
        {{"--bot", "expert"}, false, {}, false},
        {{"--bot"}, false, {}, false},
        {{"--level", "0"}, false, {}, false},
        {{"--boss", "x"}, false, {}, false},
        {{"--vehicle", "5"}, false, {}, false},
        {{"--vehicle", "-1"}, false, {}, false},
        {{"--level", "3", "--boss", "1"}, false, {}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        auto o = Parse(c.args, error);
        SCOPED_TRACE(testing::PrintToString(c.args));
        // This has to stop the test rather than just record a failure, because the accepted rows
        // dereference the result below.
        ASSERT_EQ(o.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o->bot, c.bot);
        EXPECT_EQ(o->autoplay, c.autoplay);
    }
    std::string error;
    EXPECT_FALSE(Parse({"--bot", "expert"}, error));
    EXPECT_NE(error.find("never, casual or good"), std::string::npos) << error;
}

// The keys as the game leaves them after the wins before that start: the win screen counts
// NextBoss to seven and raises BossReady, a boss win advances LevelBoss and not LEVEL.
TEST(BotOptions, TheStartIsWrittenAsTheGameStoresProgress) {
    // The first three columns are the options, with -1 for one not given. The rest are the values
    // expected in the store.
    struct Case {
        int level, boss, vehicle;
        int LEVEL, NextBoss, LevelBoss, BossReady, VEHICLEINDEX, current;
    };
    // Seven normal wins make one boss round. Level 16 has 15 wins behind it, two full rounds and
    // one more, so NextBoss is 1 and LevelBoss is 2. Boss 3 is due after 21 wins, so LEVEL is 22,
    // and LevelBoss counts from zero and is 2.
    const Case cases[] = {
        {1, -1, -1, 1, 0, 0, 0, 0, 0}, {7, -1, -1, 7, 6, 0, 0, 0, 0},
        {8, -1, -1, 8, 0, 1, 0, 0, 0}, {16, -1, 2, 16, 1, 2, 0, 2, 2},
        {-1, 1, -1, 8, 0, 0, 1, 0, 0}, {-1, 3, 4, 22, 0, 2, 1, 4, 4},
    };
    engine::Prefs& p = engine::Prefs::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " boss " << c.boss);
        p.Open(testing_support::TempDir("start_progress"));
        p.DeleteAll();
        p.SetInt("BossReady1", 1);  // left from an earlier run: the start replaces it
        app::Options o;
        o.startLevel = c.level;
        o.startBoss = c.boss;
        o.vehicle = c.vehicle;
        app::WriteStartProgress(o);
        // The fallback of -1 matches no expected value, so a key that was never written fails
        // here. The two vehicle keys fall back to 0, so for them a missing key and a stored 0 both
        // pass.
        EXPECT_EQ(p.GetInt("LEVEL1", -1), c.LEVEL);
        EXPECT_EQ(p.GetInt("NextBoss1", -1), c.NextBoss);
        EXPECT_EQ(p.GetInt("LevelBoss1", -1), c.LevelBoss);
        EXPECT_EQ(p.GetInt("BossReady1", -1), c.BossReady);
        EXPECT_EQ(p.GetInt("VEHICLEINDEX1", 0), c.VEHICLEINDEX);
        EXPECT_EQ(p.GetInt("currentVehicleIndex1", 0), c.current);
        p.Close();
    }
}

}  // namespace
