/*
 * Drives particle systems through simulated time and checks how many particles live, when an
 * effect ends and what happens to its object. Most tests add a system to a fresh scene and advance
 * it in fixed steps, so the expected counts follow from step size times number of frames. Motion
 * is tested by stepping one system directly, and colour by evaluating particles and gradients
 * without running any frames.
 */
#include <gtest/gtest.h>

#include "platform/render/particles.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace {

using engine::ParticleSystem;

// Builds a one-shot effect: 10 particles at time zero in a 0.5 s cycle. Equal lifetime ends make
// the particles expire together. The scene's object keeps the component, so the returned pointer
// is valid only while that object exists.
ParticleSystem* Emitter(engine::Scene& s, float lifetime) {
    auto* o = s.CreateObject("Effect");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->startLifetime = {lifetime, lifetime};
    ps->bursts = {{0.0f, 10, 1, 0.1f}};
    ps->duration = 0.5f;
    return ps;
}

TEST(Particles, LiveTheirLifetimeThenTheEffectRemovesItself) {
    engine::Scene s;
    // Refs turn false once their target is destroyed, which lets the test ask about the effect
    // after it has gone; a raw pointer would dangle.
    engine::Ref<ParticleSystem> ps = Emitter(s, 1.0f);
    engine::Ref<engine::SceneObject> obj = &ps->object();
    testing_support::Frames(s, 1, 0.05);
    EXPECT_EQ(ps->particleCount(), 10);
    testing_support::Frames(s, 18, 0.05);  // 0.95 s after the burst
    EXPECT_EQ(ps->particleCount(), 10);
    EXPECT_FALSE(ps->isPlaying());        // the 0.5 s cycle is over
    testing_support::Frames(s, 3, 0.05);  // past one second
    EXPECT_FALSE(ps) << "a finished effect destroys its object";
    EXPECT_FALSE(obj);
}

TEST(Particles, StopActionsOtherThanDestroyKeepTheObject) {
    engine::Scene s;
    ParticleSystem* keep = Emitter(s, 0.2f);
    keep->stopAction = engine::ParticleStopAction::None;
    ParticleSystem* hide = Emitter(s, 0.2f);
    hide->stopAction = engine::ParticleStopAction::Disable;
    // One second in all, well past both the 0.5 s cycle and the 0.2 s lifetime, so both stop
    // actions have had their turn.
    testing_support::Frames(s, 20, 0.05);
    EXPECT_TRUE(keep->IsAlive() == false && keep->object().activeSelf());
    EXPECT_FALSE(hide->object().activeSelf());
}

TEST(Particles, LoopingSystemsKeepEmittingAtTheirRate) {
    engine::Scene s;
    auto* ps = s.CreateObject("Fountain")->AddComponent<ParticleSystem>();
    ps->loop = true;
    ps->duration = 1.0f;
    ps->rateOverTime = 20.0f;
    // Longer than the 4 s the test runs, so no particle dies and the count is purely what was
    // emitted: 20 per second * 3 s = 60.
    ps->startLifetime = {10.0f, 10.0f};
    ps->maxParticles = 1000;
    testing_support::Frames(s, 150, 0.02);  // 3 s
    EXPECT_NEAR(ps->particleCount(), 60, 1);
    EXPECT_TRUE(ps->isPlaying());
    // Another second at this rate would reach about 80, so stopping at exactly 61 shows the cap at
    // work.
    ps->maxParticles = 61;
    testing_support::Frames(s, 50, 0.02);
    EXPECT_EQ(ps->particleCount(), 61);
}

TEST(Particles, GravityAndSpeedMoveWorldParticles) {
    engine::Scene s;
    auto* ps = s.CreateObject("Drop")->AddComponent<ParticleSystem>();
    ps->shapeType = engine::ParticleShape::Point;
    ps->startSpeed = {0.0f, 0.0f};
    ps->gravityModifier = 1.0f;
    ps->startLifetime = {5, 5};
    // Without automatic play, the one emitted particle is the only one, and index 0 below is
    // certain to be it.
    ps->playOnAwake = false;
    ps->Emit(1);
    for (int i = 0; i < 100; ++i)
        ps->Simulate(0.01f);
    // Falls about g t^2 / 2 in one second.
    EXPECT_NEAR(ps->particles()[0].position.y, -9.81f * 0.5f, 0.1f);
}

struct GradientCase {
    float t;
    glm::vec4 expected;
};

TEST(Particles, ColourOverLifetimeTintsTheStartColour) {
    engine::Scene s;
    auto* ps = s.CreateObject("Spark")->AddComponent<ParticleSystem>();
    ps->startColor = {1.0f, 0.5f, 1.0f, 1.0f};
    ps->colorOverLifetimeEnabled = true;
    // At t = 0.75 the gradient gives (0.25, 1, 0.25) with alpha 0.5; multiplied by the start
    // colour (1, 0.5, 1, 1) that is (0.25, 0.5, 0.25, 0.5).
    ps->colorOverLifetime.SetKeys({{{1, 1, 1}, 0.0f}, {{0, 1, 0}, 1.0f}},
                                  {{1.0f, 0.0f}, {1.0f, 0.5f}, {0.0f, 1.0f}});
    const GradientCase cases[] = {
        {0.0f, {1, 0.5f, 1, 1}},
        {0.5f, {0.5f, 0.5f, 0.5f, 1}},
        {0.75f, {0.25f, 0.5f, 0.25f, 0.5f}},
        {1.0f, {0, 0.5f, 0, 0}},
    };
    for (const auto& c : cases) {
        ParticleSystem::Particle p{};
        p.color = ps->startColor;
        p.lifetime = 2.0f;
        // A lifetime other than 1 shows that age is divided by it: t = 0.75 means an age of 1.5 s.
        p.age = c.t * 2.0f;
        glm::vec4 got = ps->ParticleColor(p);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << "t=" << c.t << " channel " << i;
    }
}

TEST(Gradient, EvaluatesKeysAndEnds) {
    engine::Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), glm::vec4(1.0f));           // no keys: white
    g.SetKeys({{{0, 0, 1}, 0.8f}, {{1, 0, 0}, 0.2f}}, {});  // out of order on purpose
    EXPECT_EQ(g.Evaluate(0.0f), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(g.Evaluate(1.0f), glm::vec4(0, 0, 1, 1));
    // Halfway between the sorted keys: (0.5 - 0.2) / (0.8 - 0.2) = 0.5. Outside them, the nearest
    // key's colour holds, and with no alpha keys alpha is 1.
    glm::vec4 mid = g.Evaluate(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-5f);
}

}  // namespace
