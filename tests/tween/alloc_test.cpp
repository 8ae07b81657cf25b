// Counts heap allocations while frames run: tweens in steady state must not allocate.
#include <gtest/gtest.h>

#include <vector>

#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "support/alloc_counter.h"
#include "support/test_support.h"

using engine::Ease;
using engine::LoopType;
namespace Tween = engine::Tween;

// Four endless tweens on each of 200 objects cover moving, rotating, punching and plain values
// with callbacks; looping forever keeps them all alive through the count.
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
    // The first frames may still allocate while storage grows, so they run before the counting
    // starts.
    testing_support::Frames(scene, 5);
    EXPECT_EQ(testing_support::AllocationsDuring([&] { testing_support::Frames(scene, 120); }), 0u);
    // 200 x 4 tweens: the zero above was measured with all of them running, not after some had
    // ended.
    EXPECT_EQ(Tween::ActiveCount(scene), 800);
}

TEST(TweenAllocation, TweensRestartedFromTheirCallbackReuseThePool) {
    engine::Scene scene;
    struct Chain {
        engine::SceneObject* obj;
        int restarts = 0;
        void Start() {
            // Lasts one frame of 1/60 s, so each chain ends and restarts about once a frame.
            Tween::LocalMoveAxis(obj, engine::Axis::X, obj->transform().localPosition().x + 1,
                                 1.0f / 60.0f)
                .OnComplete([this] {
                    ++restarts;
                    Start();
                });
        }
    };
    // Sized once and never grown: the callbacks capture the address of their Chain, which a
    // reallocation would leave dangling.
    std::vector<Chain> chains(100);
    for (Chain& c : chains) {
        c.obj = scene.CreateObject("c");
        c.Start();
    }
    testing_support::Frames(scene, 5);
    EXPECT_EQ(testing_support::AllocationsDuring([&] { testing_support::Frames(scene, 120); }), 0u);
    // 5 + 120 frames ran, so 120 restarts allow a few frames of slack.
    EXPECT_GE(chains[0].restarts, 120);
}

TEST(TweenAllocation, RoomKeptForMoreTweensStartsThemWithoutAllocating) {
    // A level's start keeps room above what runs then; a busier moment of the fight, more
    // tweens at once than ever before, takes it.
    engine::Scene scene;
    // Created ahead, so that the objects' own allocations stay out of the count.
    std::vector<engine::SceneObject*> objects;
    for (int i = 0; i < 300; ++i)
        objects.push_back(scene.CreateObject("o"));
    for (int i = 0; i < 50; ++i)
        Tween::LocalMove(objects[static_cast<size_t>(i)], {0, 1, 0}, 5.0f);
    testing_support::Frames(scene, 2);
    // Room for exactly the 250 tweens started below, on top of the 50 already running.
    Tween::KeepRoom(scene, 250);
    // Covers both the starting of the tweens and their first two frames.
    const size_t made = testing_support::AllocationsDuring([&] {
        for (size_t i = 50; i < objects.size(); ++i)
            Tween::LocalMove(objects[i], {0, 2, 0}, 5.0f).SetEase(Ease::OutBack);
        testing_support::Frames(scene, 2);
    });
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(Tween::ActiveCount(scene), 300);
    // The records taken are whole tweens: each moves its object.
    testing_support::Frames(scene, 400);
    // 400 frames are about 6.7 s, past the 5 s of both groups. The last object belongs to the
    // later group (y = 2), the first to the earlier one (y = 1).
    EXPECT_NEAR(objects.back()->transform().localPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(objects.front()->transform().localPosition().y, 1.0f, 1e-4f);
}
