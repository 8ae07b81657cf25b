// Frame cost of tweens: 1,000 active tweens on 1,000 objects, per kind and mixed.
#include <benchmark/benchmark.h>

#include <functional>

#include "alloc_counter.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"

namespace {

constexpr int kTweens = 1000;

using engine::LoopType;
using engine::SceneObject;
namespace Tween = engine::Tween;

class Fill : public engine::Component {
  public:
    float amount = 0;
};

using Starter = std::function<void(SceneObject*, int)>;

// Frames with one never-ending tween per object; reports the cost per tween and frame.
void Run(benchmark::State& st, const Starter& start, int expected = kTweens) {
    engine::Scene s;
    for (int i = 0; i < kTweens; ++i)
        start(s.CreateObject("t"), i);
    for (int i = 0; i < 10; ++i)
        s.Frame(1.0 / 60);
    if (Tween::ActiveCount(s) != expected) st.SkipWithError("tweens ended early");
    size_t before = testing_support::Allocations();
    int64_t frames = 0;
    for (auto _ : st) {
        s.Frame(1.0 / 60);
        ++frames;
    }
    st.counters["allocs_per_frame"] =
        double(testing_support::Allocations() - before) / double(frames);
    if (expected > 0)
        st.counters["per_tween"] = benchmark::Counter(
            double(frames) * kTweens, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// The same scene without tweens: the frame cost the figures below include.
static void BM_Tween_None_1000Objects(benchmark::State& st) {
    Run(
        st, [](SceneObject*, int) {}, 0);
}
BENCHMARK(BM_Tween_None_1000Objects);

static void BM_Tween_1000LocalMove(benchmark::State& st) {
    Run(st, [](SceneObject* o, int i) {
        Tween::LocalMove(o, glm::vec3(i, 1, 0), 0.5f).SetLoops(-1, LoopType::Yoyo);
    });
}
BENCHMARK(BM_Tween_1000LocalMove);

static void BM_Tween_1000LocalRotate(benchmark::State& st) {
    Run(st, [](SceneObject* o, int) {
        Tween::LocalRotate(o, glm::vec3(0, 0, 180), 0.75f)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, LoopType::Incremental);
    });
}
BENCHMARK(BM_Tween_1000LocalRotate);

static void BM_Tween_1000ToFloat(benchmark::State& st) {
    Run(st, [](SceneObject* o, int) {
        auto* f = o->AddComponent<Fill>();
        Tween::To(
            f, [f] { return f->amount; }, [f](float v) { f->amount = v; }, 1.0f, 0.4f)
            .SetLoops(-1, LoopType::Yoyo);
    });
}
BENCHMARK(BM_Tween_1000ToFloat);

// A game-like mix: moves, rotations, scales, punches and a value with an update callback.
static void BM_Tween_1000Mixed(benchmark::State& st) {
    static float sink = 0;
    Run(st, [](SceneObject* o, int i) {
        switch (i % 5) {
            case 0:
                Tween::LocalMoveAxis(o, engine::Axis::Y, 0.15f, 1.0f)
                    .SetEase(engine::Ease::InOutSine)
                    .SetLoops(-1, LoopType::Yoyo);
                break;
            case 1:
                Tween::LocalRotate(o, glm::vec3(0, 30, 0), 0.5f).SetLoops(-1, LoopType::Yoyo);
                break;
            case 2:
                Tween::ScaleUniform(o, 1.25f, 0.2f)
                    .SetEase(engine::Ease::OutBack)
                    .SetLoops(-1, LoopType::Yoyo);
                break;
            case 3:
                Tween::PunchScale(o, glm::vec3(0.3f), 0.4f).SetLoops(-1);
                break;
            default:
                Tween::Value(0, 1, 0.2f, [](float v) { sink += v; })
                    .SetLoops(-1, LoopType::Yoyo)
                    .OnUpdate([] { sink *= 0.5f; });
                break;
        }
    });
}
BENCHMARK(BM_Tween_1000Mixed);

// Each tween lasts one frame and its completion starts the next: pool reuse under churn.
static void BM_Tween_1000RestartEveryFrame(benchmark::State& st) {
    struct Chain {
        static void Start(SceneObject* o) {
            Tween::LocalMoveAxis(o, engine::Axis::X, o->transform().localPosition().x + 1,
                                 1.0f / 60)
                .OnComplete([o] { Start(o); });
        }
    };
    Run(st, [](SceneObject* o, int) { Chain::Start(o); });
}
BENCHMARK(BM_Tween_1000RestartEveryFrame);

// A new swing on one node every frame among 1,000 running tweens, as the weapon motions do;
// with `take` each swing takes the node's rotation, which looks through the running tweens.
static void RotateEveryFrame(benchmark::State& st, bool take) {
    engine::Scene s;
    for (int i = 0; i < kTweens; ++i)
        Tween::LocalMove(s.CreateObject("t"), glm::vec3(i, 1, 0), 0.5f)
            .SetLoops(-1, LoopType::Yoyo);
    SceneObject* arm = s.CreateObject("arm");
    float angle = 0;
    for (auto _ : st) {
        angle = angle > 90 ? 0 : angle + 7;
        engine::TweenHandle h = Tween::LocalRotate(arm, glm::vec3(angle, 0, 0), 0.5f);
        if (take) h.TakeRotation();
        s.Frame(1.0 / 60);
    }
}
static void BM_Tween_RotateEveryFrame_1000Running(benchmark::State& st) {
    RotateEveryFrame(st, false);
}
BENCHMARK(BM_Tween_RotateEveryFrame_1000Running);
static void BM_Tween_RotateEveryFrame_1000Running_TakingIt(benchmark::State& st) {
    RotateEveryFrame(st, true);
}
BENCHMARK(BM_Tween_RotateEveryFrame_1000Running_TakingIt);
