// Storage kept for play: block pools that carve new sizes from room made ahead, the destroy
// queue across nested destructions, and life blocks held by Refs to destroyed objects.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "alloc_counter.h"
#include "platform/memory/block_pool.h"
#include "platform/routines/routine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "test_support.h"

using engine::Ref;
using engine::Scene;
using engine::SceneObject;

namespace {

using testing_support::kPooledBlocks;

TEST(BlockPool, SizesNotSeenBeforeAreCarvedFromTheRoomKeptWithoutOverlapping) {
    if (!kPooledBlocks) GTEST_SKIP() << "blocks come from the heap in this build";
    engine::BlockPool<16, 64, 1024> pool;
    pool.KeepRoom(4000);
    const std::array<size_t, 8> sizes = {1, 16, 17, 100, 250, 400, 1000, 1008};
    std::vector<unsigned char*> blocks;
    blocks.reserve(sizes.size());
    const size_t made = testing_support::AllocationsDuring([&] {
        for (size_t s : sizes)
            blocks.push_back(static_cast<unsigned char*>(pool.Take(s)));
    });
    EXPECT_EQ(made, 0u);
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], static_cast<int>(i + 1), sizes[i]);
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < sizes[i]; ++k)
            ASSERT_EQ(blocks[i][k], static_cast<unsigned char>(i + 1))
                << "block " << i << " was overwritten at " << k;
    // A block given back is the next one of its class; the room left is not touched.
    const size_t left = pool.Left();
    pool.Give(blocks[3], sizes[3]);
    EXPECT_EQ(pool.Take(sizes[3] - 2), blocks[3]);
    EXPECT_EQ(pool.Left(), left);
    // Past the room, one chunk holds the next new sizes.
    const size_t more = testing_support::AllocationsDuring([&] {
        pool.KeepRoom(0);
        while (pool.Left() >= 64)
            pool.Take(64);
        pool.Take(64);
        pool.Take(48);
    });
    EXPECT_EQ(more, 1u);
}

struct Host : engine::Component {
    // A frame of a size no other routine has.
    engine::Routine Hold(int seed) {
        std::array<int, 300> values{};
        values.fill(seed);
        co_await engine::Wait(0.05);
        for (int v : values)
            sum += v;
    }
    long sum = 0;
};

TEST(Routines, ARoutineOfASizeNotStartedBeforeTakesNoAllocation) {
    if (!kPooledBlocks) GTEST_SKIP() << "routine frames come from the heap in this build";
    Scene scene;
    auto* host = scene.CreateObject("host")->AddComponent<Host>();
    // The scheduler's list at its working size: only the frames are in question.
    auto brief = []() -> engine::Routine { co_await engine::NextFrame(); };
    for (int i = 0; i < 20; ++i)
        host->StartRoutine(brief());
    testing_support::Frames(scene, 3);
    engine::KeepRoutineRoom(8 * 1024);
    const size_t made = testing_support::AllocationsDuring([&] {
        for (int i = 1; i <= 3; ++i)
            host->StartRoutine(host->Hold(i));
    });
    EXPECT_EQ(made, 0u);
    testing_support::Frames(scene, 6);
    EXPECT_EQ(host->sum, 300 * (1 + 2 + 3));
}

struct TakesAlong : engine::Component {
    Ref<SceneObject> part;
    void OnDestroy() override {
        if (SceneObject* p = part.Alive()) engine::Destroy(p);
    }
};

TEST(Lifecycle, ADestructionThatQueuesAnotherLeavesTheQueueItsRoom) {
    Scene scene;
    for (int round = 0; round < 3; ++round) {
        SceneObject* owner = scene.CreateObject("owner");
        owner->AddComponent<TakesAlong>()->part = scene.CreateObject("part");
        engine::Destroy(owner);
        scene.Frame(1.0 / 60);
    }
    std::vector<SceneObject*> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(scene.CreateObject("o"));
    const size_t queued = testing_support::AllocationsDuring([&] {
        for (SceneObject* o : many)
            engine::Destroy(o);
    });
    EXPECT_EQ(queued, 0u);
    scene.Frame(1.0 / 60);
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST(Ref, ARefToADestroyedObjectStaysDeadWhileNewObjectsReuseFreedLifeBlocks) {
    Scene scene;
    SceneObject* gone = scene.CreateObject("gone");
    Ref<SceneObject> held(gone);
    engine::Destroy(gone);
    scene.Frame(1.0 / 60);
    ASSERT_FALSE(held);
    // More than a chunk of blocks made and dropped, then made again from the free list.
    for (int round = 0; round < 2; ++round) {
        std::vector<SceneObject*> made;
        for (int i = 0; i < 600; ++i)
            made.push_back(scene.CreateObject("n"));
        for (SceneObject* o : made) {
            EXPECT_NE(o->Life(), held.Block());
            engine::Destroy(o);
        }
        scene.Frame(1.0 / 60);
        EXPECT_FALSE(held);
        EXPECT_EQ(held.get(), nullptr);
    }
    SceneObject* fresh = scene.CreateObject("fresh");
    EXPECT_FALSE(held == fresh);
}

}  // namespace
