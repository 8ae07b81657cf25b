// Headless cost of one arena frame with two armed fighters attacking without pause, their
// weapons inside each other's reach so that the contact rules run too.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "combat/weapon_abilities.h"
#include "fighters/character.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace {

using engine::SceneObject;
using popjoust::ArmType;
using popjoust::WeaponAbilities;

// Builds a fighter with a torso and four arms at the given x. The left and right arguments are
// weapon indices for the first two arms.
WeaponAbilities* MakeFighter(engine::Scene& s, bool isPlayer, float x, int left, int right) {
    SceneObject* f = s.CreateObject(isPlayer ? "Player" : "Enemy");
    // The object stays inactive until its fields, arms and weapon indices are filled in, and is
    // activated as the last step.
    f->SetActive(false);
    f->transform().SetPosition({x, 1, 0});
    auto* c = f->AddComponent<popjoust::Character>();
    c->isPlayer = isPlayer;
    c->canMove = false;
    auto* body = f->AddComponent<engine::Rigidbody>();
    // Kinematic and without gravity, the body is not pushed or dropped by the simulation, so the
    // fighters keep their distance and the frames stay comparable.
    body->isKinematic = true;
    body->useGravity = false;
    auto* w = f->AddComponent<WeaponAbilities>();
    w->isPlayer = isPlayer;
    SceneObject* torso = s.CreateObject("Body", f);
    w->body = torso;
    const ArmType kinds[] = {ArmType::LeftArm, ArmType::RightArm, ArmType::OtherLeftArm,
                             ArmType::OtherRightArm};
    // The arms are spread along z at -0.5, -0.17, 0.16 and 0.49, so they do not start on top of
    // each other.
    float z = -0.5f;
    for (ArmType k : kinds) {
        SceneObject* arm = s.CreateObject("Arm", torso);
        arm->transform().SetLocalPosition({0, 0.4f, z});
        z += 0.33f;
        SceneObject* hand = s.CreateObject("Hand", arm);
        // The hands point at the opponent. With the fighters at x 0 and 1.6, the player's hands
        // are at 0.6 and the enemy's at 1.0, a gap of 0.4 for the weapons to cross.
        hand->transform().SetLocalPosition({isPlayer ? 0.6f : -0.6f, 0, 0});
        w->arms.push_back({k, arm, hand, {}});
    }
    w->weaponIndex = {left, right, 0, 0};
    f->SetActive(true);
    return w;
}

void BM_ArenaFrameBothAttacking(benchmark::State& state) {
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    engine::log::SetQuiet(true);
    {
        engine::Scene scene;
        WeaponAbilities* p = MakeFighter(scene, true, 0.0f, 2, 6);
        WeaponAbilities* e = MakeFighter(scene, false, 1.6f, 4, 1);
        // One untimed frame takes the start-up work of the new objects out of the measurement.
        scene.Frame(1.0 / 60);
        bool left = true;
        for (auto _ : state) {
            // The fighters attack with opposite sides and swap every frame, so both sides of both
            // fighters are exercised.
            p->SelectAttack(left);
            e->SelectAttack(!left);
            left = !left;
            scene.Frame(1.0 / 60);
        }
    }
    engine::log::SetQuiet(false);
}
BENCHMARK(BM_ArenaFrameBothAttacking)->Unit(benchmark::kMicrosecond);

}  // namespace
