// The boss levels built from the real assets, driven through the game's own calls.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "combat/boss.h"
#include "combat/weapon_abilities.h"
#include "fighters/balloons.h"
#include "game_fixture.h"
#include "levels/level_bot.h"
#include "platform/log/log.h"

namespace {

using popjoust::Boss;
using popjoust::Character;
using popjoust::Game;

// Plays the boss levels in the booted game at 1/60 s a frame, from building the map to the win.
// BuildBossLevel sets the stored boss values and resets the game, and RideToArena then lets the
// scripted rider cover the track. After that a test moves the joystick and punches itself, or
// skips the riding and pops balloons through the boss's HeadExplode. The parameterised tests run
// for each boss index, while the plain tests name their own level and must not call GetParam. The
// stored values have to be in place before Reset, since the reset picks the map from them.
class BossLevel : public GameFixture, public ::testing::WithParamInterface<int> {
  protected:
    /// Builds boss level `index` the way the catalogue picks it when a boss is due.
    popjoust::Map& BuildBossLevel(int index) {
        Boot();
        // BossReady says a boss is due and LevelBoss says which one: with index 1 the map built
        // has a name starting with MapBoss1.
        data().SetBool("BossReady", true);
        data().SetInt("LevelBoss", index);
        auto* rm = popjoust::NovraBehaviour::resourcesManager();
        // A remembered boss map would be built in place of the one `index` asks for. The
        // damaged-level test below plants its level through mapLastBoss in just that way.
        rm->mapLast = nullptr;
        rm->mapLastBoss = nullptr;
        game->Reset();
        Frames(2);
        EXPECT_TRUE(game->map);
        return *game->map;
    }

    /// Plays the runner track with the scripted rider; true once the arena is reached.
    bool RideToArena(popjoust::Map& map) {
        levels_test::LevelBot bot(*scene, map);
        game->SetState(Game::States::Playing);
        Character* player = map.playerCharacter.Alive();
        // The ride ends when runner mode goes off, when the game leaves Playing, or after 60 * 90
        // = 5400 frames, which is 90 s of game time, so a stuck rider cannot hang the test.
        for (int frames = 0;
             player->runnerMode() && game->state() == Game::States::Playing && frames < 60 * 90;
             ++frames) {
            // The bot acts before the frame, so the frame it steers is the one about to run.
            bot.Step();
            scene->Frame(1.0 / 60);
        }
        // The mode is asked again because the loop has other ways out: a ride lost or timed out on
        // the track still has runner mode on and gives false.
        return !player->runnerMode();
    }
};

// Through the track to the arena, then forward into the boss, swinging whatever hand holds a
// striking weapon whenever neither side's attack runs (a swing met by the boss's is parried).
// The boss hits back, a swing taking up to two balloons; the rider is handed more before it
// runs out, so what is tested is that its own swings win the fight.
TEST_P(BossLevel, PlayerWeaponsPopTheBossBalloonsUntilTheWin) {
    const int index = GetParam();
    popjoust::Map& map = BuildBossLevel(index);
    // rfind with position 0 can match only at the start, so this is a "starts with" check that
    // lets the object's name carry a suffix.
    ASSERT_EQ(map.object().name.rfind("MapBoss" + std::to_string(index), 0), 0u)
        << map.object().name;
    Boss* boss = map.bossCharacter.Alive();
    ASSERT_NE(boss, nullptr);
    ASSERT_FALSE(map.enemyCharacter);
    EXPECT_FALSE(boss->broken());
    Character* player = map.playerCharacter.Alive();
    ASSERT_TRUE(RideToArena(map)) << "the arena was not reached";
    // The bot was local to RideToArena, so from here the test works the joystick itself.
    auto* stick = scene->FindComponent<popjoust::UiJoystick>(true);
    ASSERT_NE(stick, nullptr);
    auto* mine = player->object().GetComponent<popjoust::WeaponAbilities>();
    ASSERT_NE(mine, nullptr);
    popjoust::BalloonManager* ours = player->balloonManager.Alive();
    ASSERT_NE(ours, nullptr);
    int fight = 0, swings = 0;
    // Ends on a win, a loss or after 10800 frames, 180 s of game time. The state check after the
    // loop tells these apart.
    while (game->state() == Game::States::Playing && fight < 60 * 180) {
        // A boss swing takes up to two balloons. With 3 left the rider still has one afterwards,
        // so the refill can wait until 2 are left.
        if (ours->count() <= 2) ours->GetBalloons(2);
        // The player's place is read from its sphere, the body whose velocity the push-back test
        // also reads. The gap is the distance along z alone.
        const glm::vec3 me = player->sphere->transform().position();
        const glm::vec3 them = boss->transform().position();
        const float gap = std::abs(them.z - me.z);
        // Driving stops at 2.6 while swings are allowed below 3.5, so at 3.0 the rider closes in
        // and swings at once. canReset is false during a step-back, and the stick is let go for
        // that time.
        if (gap > 2.6f && mine->canReset())
            stick->onMove.Invoke({0.0f, 1.0f}, popjoust::UiJoystick::e_Action::EXECUTING);
        else
            stick->onMove.Invoke({0.0f, 0.0f}, popjoust::UiJoystick::e_Action::ENDED);
        const popjoust::WeaponAbilities* theirs = boss->weaponAbilities.Alive();
        // A boss without live weapons counts as an opening too, which also keeps the null pointer
        // from being used.
        const bool opening = !theirs || !theirs->isAttacking();
        if (gap < 3.5f && opening && !mine->isAttacking() && !mine->isStunned() &&
            mine->canReset()) {
            // Hand 0 is the left and hand 1 the right. The number and the live weapon are checked
            // first because isShield needs a weapon to ask.
            auto striking = [&](int h) {
                return mine->WeaponIdIn(h) != 0 && mine->WeaponIn(h) &&
                       !mine->WeaponIn(h)->isShield();
            };
            // The right hand is preferred. With a shield on the right and a sword on the left,
            // `right` is false and SelectPunch(true) swings the left; when neither hand strikes,
            // the right is used.
            const bool right = striking(1) || !striking(0);
            player->SelectPunch(!right);
            ++swings;
        }
        scene->Frame(1.0 / 60);
        ++fight;
    }
    popjoust::BalloonManager* bm = boss->balloonManager.Alive();
    // A count of -1 in this line means the boss has no live balloon manager any more.
    std::printf("boss %d: %s after %.1f s of fighting, %d swings, %d boss balloons left\n", index,
                game->state() == Game::States::Win ? "won" : "not won", fight / 60.0, swings,
                bm ? bm->count() : -1);
    EXPECT_EQ(game->state(), Game::States::Win);
    EXPECT_TRUE(boss->isDead());
}

// A rider that drives up to striking distance and never swings is hit within a pass or two of
// the boss's pattern: its blades reach the balloons over a rider standing where riders strike
// from.
TEST_P(BossLevel, ARiderStandingAtStrikingDistanceLosesABalloon) {
    const int index = GetParam();
    popjoust::Map& map = BuildBossLevel(index);
    Boss* boss = map.bossCharacter.Alive();
    ASSERT_NE(boss, nullptr);
    Character* player = map.playerCharacter.Alive();
    ASSERT_TRUE(RideToArena(map)) << "the arena was not reached";
    auto* stick = scene->FindComponent<popjoust::UiJoystick>(true);
    ASSERT_NE(stick, nullptr);
    popjoust::BalloonManager* mine = player->balloonManager.Alive();
    ASSERT_NE(mine, nullptr);
    const int before = mine->count();
    // With no balloons at the start a loss could not be seen.
    ASSERT_GT(before, 0);
    constexpr float kStrikingDistance = 2.4f;  // where riders stop to swing at a boss
    int fight = 0;
    // Stops at the first change in the count, or after 1800 frames (30 s). A gain would stop it as
    // well, so the check below asks for fewer, not just for a different number.
    while (mine->count() == before && game->state() == Game::States::Playing && fight < 60 * 30) {
        const float gap =
            std::abs(boss->transform().position().z - player->sphere->transform().position().z);
        if (gap > kStrikingDistance)
            stick->onMove.Invoke({0.0f, 1.0f}, popjoust::UiJoystick::e_Action::EXECUTING);
        else
            stick->onMove.Invoke({0.0f, 0.0f}, popjoust::UiJoystick::e_Action::ENDED);
        scene->Frame(1.0 / 60);
        ++fight;
    }
    EXPECT_LT(mine->count(), before)
        << "boss " << index << " never reached the rider's balloons in " << fight / 60.0 << " s";
}

// Range leaves out its end, so the indices are 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Bosses, BossLevel, ::testing::Range(0, 3));

using Json = nlohmann::json;

// Returns a reference into the level's tree, so an edit made through it changes the level itself.
// When no child has the name, the failure is recorded and `node` comes back, which keeps chained
// calls on a valid reference.
Json& Child(Json& node, const std::string& name) {
    for (Json& c : node["children"])
        if (c.value("name", "") == name) return c;
    ADD_FAILURE() << "no child " << name;
    return node;
}

// Works as Child does, on the component list: the first component of the type wins, and a miss
// fails the test but still returns a usable node.
Json& Component(Json& node, const std::string& type) {
    for (Json& c : node["components"])
        if (c.value("type", "") == type) return c;
    ADD_FAILURE() << "no component " << type;
    return node;
}

// A damaged boss level names itself when it is built and is won as soon as its fight starts.
TEST_F(BossLevel, ABossThatCannotBeBeatenIsReportedAndTheFightIsWonAtOnce) {
    // `damage` is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        int index;
        void (*damage)(Json& level);
        const char* message;
    };
    const Case cases[] = {
        {0,
         [](Json& l) { Component(Child(l, "Boss"), "Boss")["totemBossPartsList"] = Json::array(); },
         "boss level MapBoss0: the totem's part list is empty"},
        {2,
         [](Json& l) {
             // Removes the reference to the balloon manager from the part, where the first case
             // keeps its key and empties the list.
             Component(Child(Child(Child(l, "Boss"), "Spikes"), "Brute"), "BossPart")
                 .erase("partBalloonManager");
         },
         "boss level MapBoss2: the spikes part has no balloons"},
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto asset = engine::AssetDb::Get().Load<engine::TemplateAsset>("MapsBoss/MapBoss" +
                                                                        std::to_string(c.index));
        ASSERT_TRUE(asset);
        // The damage goes into a copy, so the asset that Load handed out keeps its content.
        auto damaged = std::make_shared<engine::TemplateAsset>(*asset);
        c.damage(damaged->root);
        // The second case arrives here in the Win state of the first. The damaged map is planted
        // after the change to Home, so that Reset is the call that picks it up.
        game->SetState(Game::States::Home);
        data().SetBool("BossReady", true);
        popjoust::NovraBehaviour::resourcesManager()->mapLastBoss = damaged;
        // Capture covers Reset alone: the report has to come while the level is being built,
        // before any frame runs.
        engine::log::SetCapture(true);
        game->Reset();
        std::vector<std::string> logged = engine::log::TakeCaptured();
        engine::log::SetCapture(false);
        bool found = false;
        for (const std::string& line : logged)
            found |= line.find(c.message) != std::string::npos;
        EXPECT_TRUE(found);
        Frames(2);
        ASSERT_TRUE(game->map);
        Boss* boss = game->map->bossCharacter.Alive();
        ASSERT_NE(boss, nullptr);
        game->SetState(Game::States::Playing);
        // What the player's entering the arena does.
        game->map->SpawnBarrier();
        // Forty frames are two thirds of a second, in which no balloon is popped, so the win can
        // only come from the level's own check.
        Frames(40);
        EXPECT_EQ(game->state(), Game::States::Win);
        EXPECT_TRUE(boss->isDead());
    }
}

// Pops the bottom part's balloons through the boss and compares the player's velocity, the part
// list and the balloon manager with their state before.
TEST_F(BossLevel, ALostTotemPartPushesThePlayerBackAndAWonGameStartsNoPattern) {
    popjoust::Map& map = BuildBossLevel(0);
    Boss* boss = map.bossCharacter.Alive();
    ASSERT_NE(boss, nullptr);
    game->SetState(Game::States::Playing);
    Frames(30);
    Character* player = map.playerCharacter.Alive();
    const glm::vec3 before = player->sphere->velocity();
    popjoust::BalloonManager* bottom = boss->balloonManager.Alive();
    ASSERT_NE(bottom, nullptr);
    ASSERT_GT(bottom->count(), 0);
    // Ends because HeadExplode takes the front balloon off the list.
    while (bottom->count() > 0)
        boss->HeadExplode(bottom->balloonList.front().Alive());
    Frames(1);
    // The length of the change is measured, so neither the push's direction nor speed the player
    // already had matters.
    EXPECT_GT(glm::length(player->sphere->velocity() - before), 20.0f);
    // One part fewer than the difficulty keeps: where 3 are kept, 2 are left.
    EXPECT_EQ(boss->totemBossPartsList.size(),
              static_cast<size_t>(Boss::TotemPartsKept(boss->difficulty) - 1));
    EXPECT_NE(boss->balloonManager.Raw(), bottom);

    // The boss still has parts here, so it is the won game that must stop the pattern from
    // starting.
    game->SetState(Game::States::Win);
    boss->StartEnemyPattern();
    EXPECT_FALSE(boss->patternRunning());
}

}  // namespace

namespace {

// The cadence end to end: the seventh normal win makes the first boss the next level; its win
// counts a boss and leaves the level number alone.
TEST_F(BossLevel, TheSeventhNormalWinBringsTheFirstBossAndItsWinCountsABoss) {
    Boot();
    // Six wins are already counted, so the single Playing to Win change below is the seventh.
    data().SetInt("NextBoss", 6);
    game->SetState(Game::States::Playing);
    game->SetState(Game::States::Win);
    EXPECT_TRUE(data().GetBool("BossReady", false));
    // Read after the normal win, so whatever that win did to the level number is included and the
    // boss win alone is measured.
    const int level = data().GetLevel();
    // No Reset here, unlike in BuildBossLevel: going Home has to bring the boss map by itself.
    game->SetState(Game::States::Home);
    Frames(2);
    ASSERT_TRUE(game->map);
    EXPECT_EQ(game->map->object().name.rfind("MapBoss0", 0), 0u) << game->map->object().name;
    EXPECT_EQ(game->map->mapType, popjoust::Map::MapType::BossMap);
    Boss* boss = game->map->bossCharacter.Alive();
    ASSERT_NE(boss, nullptr);
    game->SetState(Game::States::Playing);
    // The manager is fetched again for each pop, since losing a part moves the boss on to the next
    // part's balloons. Twenty pops is the limit if the boss never dies.
    for (int guard = 0; guard < 20 && !boss->isDead(); ++guard) {
        popjoust::BalloonManager* m = boss->balloonManager.Alive();
        ASSERT_NE(m, nullptr);
        ASSERT_GT(m->count(), 0);
        boss->HeadExplode(m->balloonList.front().Alive());
    }
    EXPECT_EQ(game->state(), Game::States::Win);
    EXPECT_EQ(data().GetInt("LevelBoss", 0), 1);
    EXPECT_EQ(data().GetLevel(), level);
    // The fallback is -1, so a missing value cannot pass for the expected 0.
    EXPECT_EQ(data().GetInt("NextBoss", -1), 0);
    game->SetState(Game::States::Home);
    Frames(2);
    ASSERT_TRUE(game->map);
    EXPECT_EQ(game->map->object().name.rfind("MapBoss", 0), std::string::npos);
}

}  // namespace

// Compares the HUD's icon with the sprite the boss itself carries, one frame after play starts.
TEST_F(BossLevel, TheHudShowsTheBossBarWithTheBossesOwnIcon) {
    popjoust::Map& map = BuildBossLevel(1);
    ASSERT_TRUE(map.bossCharacter);
    game->SetState(Game::States::Playing);
    Frames(1);
    popjoust::MenuGame& hud = *game->menuGame;
    EXPECT_TRUE(hud.UIBoss->activeSelf());
    EXPECT_FALSE(hud.UIBossPrevision->activeSelf());
    // Checked first, so the comparison below cannot pass with both sprites missing.
    ASSERT_TRUE(map.bossCharacter->bossIconSprite);
    EXPECT_EQ(hud.bossIcon->sprite, map.bossCharacter->bossIconSprite);
}

// Changes the boss's attack speed before play starts, enters the arena and then searches the
// boss's whole object tree for trails.
TEST_F(BossLevel, ThePreFightRulesCheckTheBosssAttackSpeedToo) {
    popjoust::Map& map = BuildBossLevel(1);
    Boss* boss = map.bossCharacter.Alive();
    ASSERT_NE(boss, nullptr);
    popjoust::WeaponAbilities* weapons = boss->weaponAbilities.Alive();
    ASSERT_NE(weapons, nullptr);
    weapons->MultiplyAttackSpeed(2.0f);  // a slowed boss shows its slow trails
    game->SetState(Game::States::Playing);
    Frames(66);
    EnterArena();
    int trails = 0;
    // A std::function because the lambda has to call itself for the children. Each name match adds
    // 1 to the total.
    std::function<void(const engine::SceneObject&)> count = [&](const engine::SceneObject& o) {
        trails += o.name == "SlowTrail";
        for (const engine::SceneObject* c : o.children())
            count(*c);
    };
    count(boss->object());
    EXPECT_GT(trails, 0);
}
