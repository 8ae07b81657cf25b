// Frame cost of the engine core: idle and ticking components, routines, allocations.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

namespace {
class Ticking : public engine::Component {
  public:
    // Ticking is requested here. Idle makes no such request, which is the difference the frame
    // benchmarks compare.
    Ticking() { EnableTicks(engine::kTickUpdate); }
    void Update() override { value += engine::Time::deltaTime(); }
    float value = 0;
};
class Idle : public engine::Component {};

class Waiter : public engine::Component {
  public:
    // Never finishes by itself. At 60 frames a second a wait of 0.25 seconds is about 15 frames,
    // and routines started together also wake together, so their cost comes in bursts rather than
    // evenly.
    engine::Routine Loop() {
        for (;;)
            co_await engine::Wait(0.25);
    }
};

// Puts each component on its own object, so the counts are also object counts, then runs a few
// frames so that start-up is not timed.
void BuildScene(engine::Scene& s, int idle, int ticking, int routines) {
    for (int i = 0; i < idle; ++i)
        s.CreateObject("idle")->AddComponent<Idle>();
    for (int i = 0; i < ticking; ++i)
        s.CreateObject("tick")->AddComponent<Ticking>();
    for (int i = 0; i < routines; ++i) {
        auto* w = s.CreateObject("wait")->AddComponent<Waiter>();
        w->StartRoutine(w->Loop());
    }
    for (int i = 0; i < 10; ++i)
        s.Frame(1.0 / 60);  // past Start and first waits
}

/// Runs the benchmark's frames and reports the heap allocations made per frame.
void MeasureFrames(benchmark::State& st, engine::Scene& s) {
    // Read after the scene is built, so only allocations from the measured frames enter the
    // average.
    size_t before = testing_support::Allocations();
    int64_t frames = 0;
    for (auto _ : st) {
        s.Frame(1.0 / 60);
        ++frames;
    }
    st.counters["allocs_per_frame"] =
        double(testing_support::Allocations() - before) / double(frames);
}
}  // namespace

static void BM_Frame_1000Idle_1000Ticking(benchmark::State& st) {
    engine::Scene s;
    BuildScene(s, 1000, 1000, 0);
    MeasureFrames(st, s);
}
BENCHMARK(BM_Frame_1000Idle_1000Ticking);

// The same idle objects without the ticking ones. Subtracting this time from the mixed benchmark's
// gives roughly the cost of 1000 ticking components.
static void BM_Frame_1000Idle(benchmark::State& st) {
    engine::Scene s;
    BuildScene(s, 1000, 0, 0);
    for (auto _ : st)
        s.Frame(1.0 / 60);
}
BENCHMARK(BM_Frame_1000Idle);

static void BM_Frame_200Routines(benchmark::State& st) {
    engine::Scene s;
    // With no other components in the scene, the frame time is mostly the upkeep and waking of the
    // 200 routines.
    BuildScene(s, 0, 0, 200);
    MeasureFrames(st, s);
}
BENCHMARK(BM_Frame_200Routines);
