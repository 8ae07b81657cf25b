// The eight talents applied by the player's set-up in the real game scene (Map0: the player on
// the runner, MOVE_SPEED 26 and GRAVITY 10, against an enemy fighter), and in a level without
// an enemy fighter, as boss levels are.
#include <functional>
#include <vector>

#include "combat/weapon_abilities.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/talent.h"
#include "game_fixture.h"

using namespace popjoust;
using States = Game::States;

namespace {

// Starts the real game with one talent and keeps the enemy's and the player's values from before
// play as the baseline. A test calls Play first, since the enemy pointer and the baselines are set
// there.
class Talents : public GameFixture {
  protected:
    Character& player() { return *game->map->playerCharacter; }
    WeaponAbilities& weapons(Character& c) { return *c.object().GetComponent<WeaponAbilities>(); }
    // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not lose
    // one: 1.1 s is 66 frames.
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

    /// A fresh game on Map0 with `talent` handed to the player, played from now on; without
    /// `withEnemy` the level has no enemy fighter (the enemy's node stays, unreferenced).
    void Play(Talent talent, bool withEnemy = true) {
        // The test framework has already run SetUp for the first call. Later calls in the same
        // test rebuild the scene and the store, so no talent carries over; pointers into the old
        // scene are then dead.
        if (booted) {
            TearDown();
            SetUp();
        }
        booted = true;
        Boot();
        ASSERT_TRUE(game->map && game->map->enemyCharacter);
        enemy = game->map->enemyCharacter.Alive();
        // Read before the Playing state is set, so the baselines hold no effect of the talent.
        enemyAcceleration = enemy->acceleration;
        balloonsBefore = player().balloonManager->count();
        TalentScript* slot = player().object().GetComponent<TalentScript>();
        ASSERT_NE(slot, nullptr);
        // The talent has to be in its slot before play begins, as the player's set-up applies it
        // then.
        slot->playerTalent = talent;
        // Only the map's reference is cleared. The raw pointer taken above still reaches the
        // fighter, so a test can check that it was left alone.
        if (!withEnemy) game->map->enemyCharacter = engine::Ref<Character>();
        game->SetState(States::Playing);
        Frames(1);
    }
    /// The enemy fighter untouched by the player's talent.
    void ExpectEnemyPlain() {
        // The acceleration is compared with the value Play took from this same enemy, not with a
        // fixed number.
        WeaponAbilities& w = weapons(*enemy);
        EXPECT_FLOAT_EQ(w.attackMultiplier(), 1.0f);
        EXPECT_FLOAT_EQ(enemy->acceleration, enemyAcceleration);
        EXPECT_FALSE(w._spawnNewWeapons);
        EXPECT_FALSE(w._spawnRandomWeapons);
    }

    // Stays set through the TearDown and SetUp that Play calls itself; a new test gets a new
    // fixture and starts from false.
    bool booted = false;
    Character* enemy = nullptr;
    float enemyAcceleration = 0;
    int balloonsBefore = 0;
};

// Each row lists every checked value, not just the one its talent changes, so a side effect on the
// other fighter fails too.
TEST_F(Talents, EachTalentHasItsEffectAndNoOther) {
    struct Case {
        Talent talent;
        float acceleration, gravity, attack, enemyAttack, enemyDrive;  // drive as a factor
        bool multiplier, spawnNew, spawnRandom, enemySpawnNew, enemySpawnRandom;
    };
    // The Default row is the baseline, and the others differ from it only by their talent:
    // SpeedBoost takes the drive from 26 to 39 (x 1.5), LunarGravity takes gravity from 10 to 5.
    // Backup equals Default here because its balloon comes later and has its own test.
    const Case cases[] = {
        {Talent::Default, 26, 10, 1, 1, 1, false, false, false, false, false},
        {Talent::Multiplier, 26, 10, 1, 1, 1, true, false, false, false, false},
        {Talent::Backup, 26, 10, 1, 1, 1, false, false, false, false, false},
        {Talent::SpeedBoost, 39, 10, 1, 1, 1, false, false, false, false, false},
        {Talent::AttackBoost, 26, 10, 0.5f, 1, 1, false, false, false, false, false},
        {Talent::Slowdown, 26, 10, 1, 2, 0.5f, false, false, false, false, false},
        {Talent::LunarGravity, 26, 5, 1, 1, 1, false, false, false, false, false},
        {Talent::Random, 26, 10, 1, 1, 1, false, true, true, true, true},
        {Talent::Equalize, 26, 10, 1, 1, 1, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        Play(c.talent);
        const int t = static_cast<int>(c.talent);
        WeaponAbilities& mine = weapons(player());
        WeaponAbilities& theirs = weapons(*enemy);
        EXPECT_FLOAT_EQ(player().acceleration, c.acceleration) << "talent " << t;
        EXPECT_FLOAT_EQ(player().gravity, c.gravity) << "talent " << t;
        EXPECT_FLOAT_EQ(mine.attackMultiplier(), c.attack) << "talent " << t;
        EXPECT_EQ(mine._weaponMultiplier, c.multiplier) << "talent " << t;
        EXPECT_EQ(mine._spawnNewWeapons, c.spawnNew) << "talent " << t;
        EXPECT_EQ(mine._spawnRandomWeapons, c.spawnRandom) << "talent " << t;
        EXPECT_FLOAT_EQ(theirs.attackMultiplier(), c.enemyAttack) << "talent " << t;
        // The enemy's drive is checked as a factor of its own baseline: Slowdown expects half of
        // it, every other talent the whole.
        EXPECT_FLOAT_EQ(enemy->acceleration, enemyAcceleration * c.enemyDrive) << "talent " << t;
        EXPECT_EQ(theirs._spawnNewWeapons, c.enemySpawnNew) << "talent " << t;
        EXPECT_EQ(theirs._spawnRandomWeapons, c.enemySpawnRandom) << "talent " << t;
        // The speed trail plays on whoever's drive the talent changed.
        EXPECT_EQ(player().object().Find("SpeedSmokeTrail") != nullptr,
                  c.talent == Talent::SpeedBoost)
            << "talent " << t;
        EXPECT_EQ(enemy->object().Find("SpeedSmokeTrail") != nullptr, c.talent == Talent::Slowdown)
            << "talent " << t;
    }
}

// The table checks the acceleration right after the start; this checks that the speed reached
// after 66 more frames is the boosted 39, not the plain 26.
TEST_F(Talents, TheDriveStartsFromTheBoostedStrength) {
    Play(Talent::SpeedBoost);
    Seconds(1.1);
    EXPECT_FLOAT_EQ(player().speed, 39.0f);
}

// Play has already run one frame, so the first check comes after 55 frames and the second after
// 67, on either side of the 60 that make one second.
TEST_F(Talents, TheBackupBalloonComesOneSecondAfterPlayBegins) {
    Play(Talent::Backup);
    Seconds(0.9);
    EXPECT_EQ(player().balloonManager->count(), balloonsBefore);
    Seconds(0.2);
    EXPECT_EQ(player().balloonManager->count(), balloonsBefore + 1);
}

TEST_F(Talents, LunarGravityLastsUntilTheBalloonFloat) {
    Play(Talent::LunarGravity);
    Seconds(1.5);
    EXPECT_FLOAT_EQ(player().gravity, 5.0f);
    // Called directly, so the change of gravity can be pinned to this call and not to time
    // passing.
    player().InflateBalloon();
    EXPECT_FLOAT_EQ(player().gravity, 10.0f);  // the runner's full GRAVITY
}

TEST_F(Talents, TalentsOnTheOpponentLeaveALevelWithoutEnemyFighterAlone) {
    struct Case {
        Talent talent;
        bool spawnNew, spawnRandom;  // the player's own flags still change
    };
    // The three talents whose rows in the full table change the enemy: Slowdown its attack and
    // drive, Random and Equalize its weapon flags.
    const Case cases[] = {{Talent::Slowdown, false, false},
                          {Talent::Random, true, true},
                          {Talent::Equalize, true, false}};
    for (const Case& c : cases) {
        Play(c.talent, false);
        const int t = static_cast<int>(c.talent);
        // With no enemy referenced by the map, the talent must neither fail nor reach the fighter
        // whose node is still in the scene.
        ExpectEnemyPlain();
        EXPECT_EQ(enemy->object().Find("SpeedSmokeTrail"), nullptr) << "talent " << t;
        EXPECT_EQ(weapons(player())._spawnNewWeapons, c.spawnNew) << "talent " << t;
        EXPECT_EQ(weapons(player())._spawnRandomWeapons, c.spawnRandom) << "talent " << t;
        EXPECT_FLOAT_EQ(player().acceleration, 26.0f) << "talent " << t;
    }
}

}  // namespace
