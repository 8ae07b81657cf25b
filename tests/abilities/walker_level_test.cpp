// The walker's jump in the real game scene: the special press, the take-off through the
// walker's own jump clip, the landing on the track with its ground shatter, and the jump
// strength on the track and in the arena.
#include "combat/ground_shatter.h"
#include "combat/weapon_abilities.h"
#include "fighters/character.h"
#include "fighters/vehicle.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

using namespace popjoust;
using States = Game::States;

namespace {

/// Sounds started since the last call whose clip name contains `part`.
int Played(const std::string& part) {
    int n = 0;
    for (const auto& r : engine::audio::TakePlayLog())
        n += r.clip.find(part) != std::string::npos;
    return n;
}

class WalkerLevel : public GameFixture {
  protected:
    Character& player() { return *game->map->playerCharacter; }
    VehicleScript& vehicle() { return *player()._vehicleScript; }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
    /// Boots Map0 and starts play on vehicle `index` of the table (2 is the walker).
    void PlayOn(int index = 2) {
        Boot();
        ASSERT_TRUE(game->map);
        player().ChangeVehicle(index);
        game->SetState(States::Playing);
        Frames(1);
    }
    void PlayOnWalker() {
        PlayOn(2);
        ASSERT_EQ(player().vehicleType, VehicleType::Walker);
    }
};

TEST_F(WalkerLevel, TheJumpClipTakesOffAndTheLandingShattersTheGround) {
    PlayOnWalker();
    // The walker shows the HUD's special button.
    ASSERT_TRUE(game->menuGame && game->menuGame->specialButton);
    EXPECT_TRUE(game->menuGame->specialButton->object().activeSelf());
    Seconds(0.2);
    Played("");
    const float groundY = player().sphere->transform().position().y;
    player().SelectSpecialAbility();
    EXPECT_FALSE(player().canMove);
    // The take-off comes from the clip's event, within its crouch.
    int framesToTakeOff = 0;
    while (!vehicle()._isJumping && framesToTakeOff < 60) {
        Frames(1);
        ++framesToTakeOff;
    }
    ASSERT_TRUE(vehicle()._isJumping) << "the jump clip never called StartJump";
    EXPECT_GT(framesToTakeOff, 10);  // 0.1 s fade and 0.25 s of crouch
    EXPECT_LT(framesToTakeOff, 30);
    EXPECT_TRUE(player().canMove);
    float top = groundY;
    int airborne = 0;
    while (vehicle()._isJumping && airborne < 240) {
        Frames(1);
        ++airborne;
        top = std::max(top, player().sphere->transform().position().y);
    }
    EXPECT_FALSE(vehicle()._isJumping) << "never landed";
    EXPECT_GT(top, groundY + 2.0f);
    EXPECT_FALSE(vehicle()._isUsingAbility);
    EXPECT_EQ(Played("Ve_Wal_Jump"), 3);  // prepare, start, land
    GroundShatter* shatter = scene->FindComponent<GroundShatter>();
    ASSERT_NE(shatter, nullptr);
    EXPECT_TRUE(shatter->_isPlayer);
    EXPECT_TRUE(shatter->_enabled);
    glm::vec3 at = shatter->transform().position();
    glm::vec3 here = player().transform().position();
    EXPECT_LT(glm::length(at - here), 1.0f);
    Seconds(0.8);
    EXPECT_FALSE(shatter->_enabled);
}

TEST_F(WalkerLevel, FootstepsFallOnEveryFootLanding) {
    struct Case {
        int index;
        const char* step;
        double stride;  // seconds of a walk cycle with two foot landings
    };
    const Case cases[] = {{2, "Ve_Wal_Walk", 0.7}, {3, "Ve_Spid_Walk", 0.5}};
    for (const Case& c : cases) {
        if (game) {
            TearDown();
            SetUp();
        }
        PlayOn(c.index);
        Seconds(0.5);  // into the walk
        Played("");
        Seconds(c.stride * 3);
        EXPECT_NEAR(Played(c.step), 6, 1) << c.step;
    }
}

TEST_F(WalkerLevel, TheSpinnerRushSoundsItsChargeAndLaunch) {
    PlayOn(4);
    ASSERT_EQ(player().vehicleType, VehicleType::Spinner);
    Played("");
    player().SelectSpecialAbility();
    Seconds(0.5);
    EXPECT_EQ(Played("Ve_Spin_Charge"), 1);
    EXPECT_FALSE(player().canMove);
    Seconds(0.6);
    EXPECT_EQ(Played("Ve_Spin_ChargeLaunch"), 1);
    EXPECT_TRUE(player().isSpinnerRushing());
    EXPECT_FLOAT_EQ(player().acceleration, 28.0f * 2.5f);  // the spinner's MOVE_SPEED 28
}

TEST_F(WalkerLevel, TheArenaJumpRisesWithTwoThirdsOfTheTrackStrength) {
    PlayOnWalker();
    Seconds(0.5);
    engine::Rigidbody& ball = *player().sphere;
    float before = ball.velocity().y;
    vehicle().StartJump();
    EXPECT_NEAR(ball.velocity().y - before, 17.0f, 1e-3f);  // the walker's JUMP_STRENGTH
    Seconds(2.0);
    engine::SceneObject* gate = game->map->object().Find("Arena/BarrierCollider");
    ASSERT_NE(gate, nullptr);
    glm::vec3 g = gate->transform().position();
    ball.SetVelocity(glm::vec3(0));
    ball.transform().SetPosition({0.0f, 1.0f, g.z - 1.2f});
    Seconds(1.5);
    ASSERT_FALSE(player().runnerMode());
    ASSERT_TRUE(player().canMove);
    before = ball.velocity().y;
    vehicle().StartJump();
    EXPECT_NEAR(ball.velocity().y - before, 17.0f / 1.5f, 1e-3f);
}

}  // namespace

namespace {

TEST_F(WalkerLevel, TheSpinnerDashStunsTheEnemyInFrontAndNotItsRider) {
    PlayOn(4);
    Seconds(0.5);
    engine::SceneObject* gate = game->map->object().Find("Arena/BarrierCollider");
    ASSERT_NE(gate, nullptr);
    engine::Rigidbody& ball = *player().sphere;
    ball.SetVelocity(glm::vec3(0));
    ball.transform().SetPosition({0.0f, 1.0f, gate->transform().position().z - 1.2f});
    Seconds(1.5);
    ASSERT_FALSE(player().runnerMode());
    Character& enemy = *game->map->enemyCharacter;
    WeaponAbilities& theirs = *enemy.object().GetComponent<WeaponAbilities>();
    WeaponAbilities& mine = *player().object().GetComponent<WeaponAbilities>();
    player().SelectSpecialAbility();
    Seconds(0.8);
    // Parked just ahead for the launch: the dash's volume reaches it at once.
    glm::vec3 p = ball.transform().position();
    enemy.sphere->SetVelocity(glm::vec3(0));
    enemy.sphere->transform().SetPosition({0.0f, p.y, p.z + 3.5f});
    Frames(2);
    ASSERT_FALSE(theirs.isStunned());
    Seconds(0.4);
    ASSERT_TRUE(player().isSpinnerRushing());
    EXPECT_TRUE(theirs.isStunned());
    EXPECT_FALSE(mine.isStunned());
}

}  // namespace
