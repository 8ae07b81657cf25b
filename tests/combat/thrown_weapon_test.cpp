// A weapon thrown away in the shipped game falls on a body of its own, made at the throw from
// kept blocks: nothing of an earlier thrown body carries over.
#include <gtest/gtest.h>

#include <cmath>

#include "alloc_counter.h"
#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "core/game.h"
#include "core/map.h"
#include "fighters/character.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

using namespace popjoust;

namespace {

using testing_support::kPooledBlocks;

class ThrownWeapon : public GameFixture {
  protected:
    // Thrown off the hand, it then loses upward speed as gravity pulls (it flies a while
    // before it comes down).
    void ExpectFalls(const engine::Rigidbody& b) {
        Frames(1);
        const glm::vec3 v = b.velocity();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_GT(glm::length(v), 1.0f) << "thrown off the hand";
        Frames(10);
        EXPECT_NEAR(b.velocity().y, v.y - 9.81f * 10 / 60, 0.3f);
    }
};

void ExpectFreshFallingBody(const engine::Rigidbody& b) {
    EXPECT_TRUE(b.simulated());
    EXPECT_EQ(b.mass, 1.0f);
    EXPECT_EQ(b.drag, 0.0f);
    EXPECT_EQ(b.angularDrag, 0.05f);
    EXPECT_TRUE(b.useGravity);
    EXPECT_FALSE(b.isKinematic);
    EXPECT_EQ(b.constraints, engine::kFreezeNone);
}

TEST_F(ThrownWeapon, EachThrowFallsOnAFreshBodyMadeWithoutAllocating) {
    engine::audio::KeepPlayLog(false);  // as the game runs: the log is the tests'
    Boot();
    game->SetState(Game::States::Playing);
    Frames(66);
    auto* w = game->map->playerCharacter->object().GetComponent<WeaponAbilities>();
    ASSERT_NE(w, nullptr);
    engine::SceneObject* hand = w->GetArm(ArmType::LeftArm).hand.Alive();
    WeaponScript* first = w->WeaponIn(0);
    ASSERT_NE(first, nullptr);
    // Map0's pickups hold weapons 2 and 6: the level keeps spares of both.
    const int other = first->ID == 6 ? 2 : 6;
    const int third = other == 6 ? 2 : 6;

    const size_t made =
        testing_support::AllocationsDuring([&] { w->CollectWeapon(0, hand, other); });
    if (kPooledBlocks) {
        EXPECT_EQ(made, 0u) << "the throw and the spare taken in its place";
    }
    engine::Rigidbody* body = first->object().GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    ExpectFreshFallingBody(*body);
    ExpectFalls(*body);

    // An earlier body, its fields changed, goes; the next throw's body takes its block.
    body->mass = 9.0f;
    body->drag = 3.0f;
    body->angularDrag = 2.0f;
    body->useGravity = false;
    body->isKinematic = true;
    body->constraints = engine::kFreezeAll;
    const void* block = body;
    engine::Destroy(&first->object());
    Frames(1);
    WeaponScript* second = w->WeaponIn(0);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->ID, other);
    w->CollectWeapon(0, hand, third);
    engine::Rigidbody* next = second->object().GetComponent<engine::Rigidbody>();
    ASSERT_NE(next, nullptr);
    if (kPooledBlocks) {
        EXPECT_EQ(static_cast<const void*>(next), block) << "the block was reused";
    }
    ExpectFreshFallingBody(*next);
    ExpectFalls(*next);
    engine::audio::KeepPlayLog(true);
}

}  // namespace
