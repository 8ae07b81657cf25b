// The real riders and weapon templates in the real arena: from the distance at which the two
// balls touch, every striking weapon reaches the other rider's balloons from either hand, and
// a shield raised against a balloon stuns.
#include <cstdio>
#include <string>

#include "combat/weapon_abilities.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "game_fixture.h"
#include "platform/physics/physics.h"

using namespace popjoust;
using States = Game::States;

namespace {

// Miss is also what a strike gets when nothing has happened by the end of the polled frames.
enum class Outcome { Miss, Balloon, Stun };

const char* Name(Outcome o) {
    return o == Outcome::Balloon ? "balloon" : o == Outcome::Stun ? "stun" : "miss";
}

class WeaponReach : public GameFixture {
  protected:
    // Rounds to whole frames at 60 per second, so 1.1 s runs 66 frames and 1.6 s runs 96.
    void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
    Character& player() { return *game->map->playerCharacter.Alive(); }
    Character& enemy() { return *game->map->enemyCharacter.Alive(); }

    /// The player in the arena, centred, `gap` ahead of an idle enemy holding nothing.
    void Face(float gap) {
        game->SetState(States::Playing);
        Seconds(1.1);
        engine::SceneObject* gate = game->map->object().Find("Arena/BarrierCollider");
        ASSERT_NE(gate, nullptr);
        player().sphere->SetVelocity(glm::vec3(0));
        // Starts the player 1.2 short of the gate along z, at rest so that no earlier speed
        // carries over. Runner mode has to be off by the end of the wait that follows.
        player().sphere->transform().SetPosition({0, 1, gate->transform().position().z - 1.2f});
        Seconds(1.6);
        ASSERT_FALSE(player().runnerMode());
        enemy().CancelEnemyPattern();
        enemy().StopCombatMove();
        player().StopCombatMove();
        // Read only after the wait, because the player may have moved since being placed. The gap
        // is then measured from where the player really stands, at the same height.
        glm::vec3 p = player().sphere->transform().position();
        enemy().sphere->SetVelocity(glm::vec3(0));
        enemy().sphere->transform().SetPosition({0, p.y, p.z + gap});
        auto* theirs = enemy().object().GetComponent<WeaponAbilities>();
        for (int h = 0; h < 2; ++h)
            if (WeaponScript* w = theirs->WeaponIn(h)) engine::Destroy(&w->object());
        Frames(2);
    }

    Outcome Strike(int kind, bool left, float gap) {
        Face(gap);
        auto* mine = player().object().GetComponent<WeaponAbilities>();
        const int hand = left ? 0 : 1;
        engine::SceneObject* handObj =
            mine->GetArm(left ? ArmType::LeftArm : ArmType::RightArm).hand.Alive();
        mine->CollectWeapon(hand, handObj, kind);
        Frames(2);
        // Counted after the pickup and just before the attack, so only balloons lost during the
        // strike matter.
        const int before = enemy().balloonManager->count();
        auto* theirs = enemy().object().GetComponent<WeaponAbilities>();
        mine->SelectAttack(left);
        // Polls for up to 180 frames, 3 s at 60 per second, and stops at the first effect. The
        // balloon is checked first, so a frame showing both effects counts as Balloon.
        for (int i = 0; i < 180; ++i) {
            Frames(1);
            if (enemy().balloonManager->count() < before) return Outcome::Balloon;
            if (theirs->isStunned()) return Outcome::Stun;
        }
        return Outcome::Miss;
    }
};

TEST_F(WeaponReach, EveryWeaponReachesFromEitherHandAtTouchingDistance) {
    struct Case {
        int kind;
        Outcome expected;
    };
    const Case cases[] = {{1, Outcome::Stun},    {2, Outcome::Balloon}, {3, Outcome::Balloon},
                          {4, Outcome::Balloon}, {5, Outcome::Balloon}, {6, Outcome::Stun}};
    for (float gap : {2.0f, 2.3f})
        for (const Case& c : cases)
            for (bool left : {true, false}) {
                // Each of the 24 combinations (2 gaps, 6 kinds, 2 hands) boots its own game, so no
                // stun or lost balloon carries over.
                Boot();
                Outcome got = Strike(c.kind, left, gap);
                EXPECT_EQ(got, c.expected) << "weapon " << c.kind << (left ? " left" : " right")
                                           << " at " << gap << ": " << Name(got);
                // Resets the fixture by hand between combinations. The order matters: GoogleTest
                // has already run SetUp before the body and runs TearDown after it, so ending on
                // SetUp keeps the calls paired.
                TearDown();
                SetUp();
            }
}

}  // namespace
