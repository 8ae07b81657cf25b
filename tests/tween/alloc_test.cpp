// Counts heap allocations while frames run: tweens in steady state must not allocate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "support/test_support.h"

namespace {
bool g_counting = false;
long g_allocations = 0;

void* Allocate(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Allocations made by `fn`.
template <class F>
long Count(F&& fn) {
    g_allocations = 0;
    g_counting = true;
    fn();
    g_counting = false;
    return g_allocations;
}
}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (g_counting) ++g_allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using engine::Ease;
using engine::LoopType;
namespace Tween = engine::Tween;

TEST(TweenAllocation, RunningTweensAllocateNothingPerFrame) {
    engine::Scene scene;
    float sink = 0;
    for (int i = 0; i < 200; ++i) {
        engine::SceneObject* o = scene.CreateObject("o");
        Tween::LocalMove(o, {0, 1, 0}, 0.4f).SetLoops(-1, LoopType::Yoyo);
        Tween::LocalRotate(o, {0, 0, 180}, 0.3f)
            .SetEase(Ease::Linear)
            .SetLoops(-1, LoopType::Incremental);
        Tween::PunchScale(o, {0.2f, 0.2f, 0.2f}, 0.5f).SetLoops(-1);
        Tween::Value(0, 1, 0.7f, [&sink](float v) { sink += v; })
            .SetLoops(-1, LoopType::Yoyo)
            .OnUpdate([&sink] { sink *= 0.5f; });
    }
    testing_support::Frames(scene, 5);
    EXPECT_EQ(Count([&] { testing_support::Frames(scene, 120); }), 0);
    EXPECT_EQ(Tween::ActiveCount(scene), 800);
}

TEST(TweenAllocation, TweensRestartedFromTheirCallbackReuseThePool) {
    engine::Scene scene;
    struct Chain {
        engine::SceneObject* obj;
        int restarts = 0;
        void Start() {
            Tween::LocalMoveAxis(obj, engine::Axis::X, obj->transform().localPosition().x + 1,
                                 1.0f / 60.0f)
                .OnComplete([this] {
                    ++restarts;
                    Start();
                });
        }
    };
    std::vector<Chain> chains(100);
    for (Chain& c : chains) {
        c.obj = scene.CreateObject("c");
        c.Start();
    }
    testing_support::Frames(scene, 5);
    EXPECT_EQ(Count([&] { testing_support::Frames(scene, 120); }), 0);
    EXPECT_GE(chains[0].restarts, 120);
}
