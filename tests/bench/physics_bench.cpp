// Physics step, contact dispatch and a headless arena frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/random/random.h"
#include "platform/scene/scene.h"
#include "platform/vcam/virtual_camera.h"

using namespace engine;

namespace {

// Times physics at three levels: bare world steps, trigger events, and whole scene frames with
// cameras. The step and frame benchmarks share BuildArena for their scene and PushAll for new
// forces before each pass, which keeps the bodies moving. In the dispatch benchmark a Counter on
// both the zone and the probe adds each enter and exit to one int owned by the benchmark; n has to
// point to it before the first step, since the handlers write through it.
class Counter : public Component {
  public:
    int* n = nullptr;
    void OnTriggerEnter(const Contact&) override { ++*n; }
    void OnTriggerExit(const Contact&) override { ++*n; }
};

// A 60 × 120 ground with `bodies` rolling balls and `triggers` static volumes on it.
void BuildArena(Scene& s, int bodies, int triggers) {
    // The fixed seed repeats the same layout on every run. Pickups draw their numbers before the
    // balls do, so another trigger count also moves the balls.
    Random::Seed(3);
    SceneObject* ground = s.CreateObject("Ground");
    // The box is one unit high, so its centre at -0.5 puts the top at y = 0, where a ball of
    // radius 0.5 placed at y = 0.5 just rests.
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {60, 1, 120};
    for (int i = 0; i < 4; ++i) {
        SceneObject* wall = s.CreateObject("Wall");
        // Walls 0 and 1 stand at x = -30 and 30 along the length; walls 2 and 3 close the ends at
        // z = -60 and 60.
        wall->transform().SetPosition(
            {i < 2 ? (i ? 30.0f : -30.0f) : 0.0f, 1, i >= 2 ? (i == 3 ? 60.0f : -60.0f) : 0.0f});
        wall->AddComponent<BoxCollider>()->size =
            i < 2 ? glm::vec3(1, 3, 120) : glm::vec3(60, 3, 1);
    }
    for (int i = 0; i < triggers; ++i) {
        SceneObject* t = s.CreateObject("Pickup");
        t->tag = "Weapon";
        t->transform().SetPosition(
            {Random::Range(-28.0f, 28.0f), 0.5f, Random::Range(-58.0f, 58.0f)});
        auto* c = t->AddComponent<BoxCollider>();
        c->isTrigger = true;
        c->size = {1.5f, 1.5f, 1.5f};
    }
    for (int i = 0; i < bodies; ++i) {
        SceneObject* b = s.CreateObject("Ball");
        // The walls' inner faces are at 29.5 and 59.5, so a ball starts at least 4 units clear of
        // them.
        b->transform().SetPosition(
            {Random::Range(-25.0f, 25.0f), 0.5f, Random::Range(-55.0f, 55.0f)});
        b->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* rb = b->AddComponent<Rigidbody>();
        rb->constraints = kFreezeRotation;
    }
}

void PushAll(Scene& s, int frame) {
    for (SceneObject* o : s.roots())
        if (auto* rb = o->GetComponent<Rigidbody>()) {
            // The push turns by 0.05 rad a frame, a full circle in about 126 frames, and the id
            // term gives the balls different directions.
            float a = static_cast<float>(o->InstanceId() * 7 + frame) * 0.05f;
            rb->AddForce({std::cos(a) * 8, 0, std::sin(a) * 8}, ForceMode::Acceleration);
        }
}

void BM_PhysicsStep(benchmark::State& state) {
    log::SetQuiet(true);
    Scene s;
    BuildArena(s, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PhysicsWorld& w = PhysicsWorld::Of(s);
    // Fifty steps of 0.02 s simulate one second, which keeps the start-up contacts out of the
    // timing.
    for (int i = 0; i < 50; ++i)
        w.Step(0.02f);  // settle
    int frame = 0;
    for (auto _ : state) {
        PushAll(s, ++frame);
        w.Step(0.02f);
    }
    // A snapshot after the last step, not an average over the run.
    state.counters["pairs"] = w.stats().touchingPairs;
    log::SetQuiet(false);
}
BENCHMARK(BM_PhysicsStep)->Args({64, 200})->Unit(benchmark::kMicrosecond);

// Every step 64 kinematic probes jump in or out of a trigger each: 128 events a step.
void BM_ContactDispatch(benchmark::State& state) {
    log::SetQuiet(true);
    Scene s;
    int events = 0;
    std::vector<SceneObject*> probes;
    for (int i = 0; i < 64; ++i) {
        SceneObject* t = s.CreateObject("Zone");
        t->transform().SetPosition({i * 4.0f, 0, 0});
        auto* c = t->AddComponent<BoxCollider>();
        c->isTrigger = true;
        t->AddComponent<Counter>()->n = &events;
        SceneObject* p = s.CreateObject("Probe");
        p->AddComponent<SphereCollider>()->radius = 0.3f;
        // Kinematic bodies are not moved by gravity or contacts, so a probe stays at the height
        // the loop gives it.
        p->AddComponent<Rigidbody>()->isKinematic = true;
        p->AddComponent<Counter>()->n = &events;
        probes.push_back(p);
    }
    PhysicsWorld& w = PhysicsWorld::Of(s);
    bool inside = false;
    for (auto _ : state) {
        // The first pass flips this to true, so the run opens with enters at y = 0 and the next
        // pass gives the exits at y = 2.
        inside = !inside;
        for (size_t i = 0; i < probes.size(); ++i)
            probes[i]->transform().SetPosition({i * 4.0f, inside ? 0.0f : 2.0f, 0});
        w.Step(0.02f);
    }
    // kAvgIterations divides the total by the passes: 64 pairs with a Counter on both sides make
    // 128.
    state.counters["events/step"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
    log::SetQuiet(false);
}
BENCHMARK(BM_ContactDispatch)->Unit(benchmark::kMicrosecond);

// A whole frame of an arena-sized scene: 64 bodies, 200 pickups, three virtual cameras
// and a brain, one 1/60 s frame at a time (a fixed step on most frames).
void BM_HeadlessArenaFrame(benchmark::State& state) {
    log::SetQuiet(true);
    Scene s;
    BuildArena(s, 64, 200);
    SceneObject* cam = s.CreateObject("Camera");
    cam->AddComponent<CameraBrain>();
    SceneObject* player = s.roots().back();
    for (int i = 0; i < 3; ++i) {
        auto* v = s.CreateObject("Vcam")->AddComponent<VirtualCamera>();
        v->priority = 10 + i;
        v->Follow(player);
        v->LookAt(player);
        v->object().AddComponent<CameraNoise>()->amplitudeGain = 1;
    }
    // One simulated second runs before the timing starts.
    for (int i = 0; i < 60; ++i)
        s.Frame(1.0 / 60);
    int frame = 0;
    for (auto _ : state) {
        PushAll(s, ++frame);
        s.Frame(1.0 / 60);
    }
    log::SetQuiet(false);
}
BENCHMARK(BM_HeadlessArenaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
