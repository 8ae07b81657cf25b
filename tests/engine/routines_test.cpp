#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using engine::Routine;
using engine::Scene;
using testing_support::Frames;

namespace {
class Host : public engine::Component {
  public:
    Routine After(double s, bool real) {
        if (real)
            co_await engine::WaitRealtime(s);
        else
            co_await engine::Wait(s);
        ++fired;
    }
    Routine Ticker() {
        for (;;) {
            ++ticks;
            co_await engine::NextFrame();
        }
    }
    Routine Child() {
        co_await engine::Wait(0.1);
        childDone = true;
    }
    Routine Parent() {
        co_await Child();
        parentSawChild = childDone;
    }
    Routine Throws() {
        co_await engine::NextFrame();
        throw std::runtime_error("boom");
    }
    int fired = 0, ticks = 0;
    bool childDone = false, parentSawChild = false;
};
}  // namespace

TEST(Routines, ZeroWaitRunsOnTheNextFrameNotDuringTheCall) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    h->StartRoutine(h->After(0, false));
    EXPECT_EQ(h->fired, 0);
    s.Frame(1.0 / 60);
    EXPECT_EQ(h->fired, 1);
}

TEST(Routines, TimeScaleZeroStopsGameTimeWaitsButNotRealTime) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    h->StartRoutine(h->After(0.5, false));
    h->StartRoutine(h->After(0.5, true));
    s.clock().SetTimeScale(0);
    Frames(s, 60);
    EXPECT_EQ(h->fired, 1);  // only the real-time one
    s.clock().SetTimeScale(1);
    Frames(s, 29);
    EXPECT_EQ(h->fired, 1);
    Frames(s, 2);
    EXPECT_EQ(h->fired, 2);
}

TEST(Routines, WaitFiresOnTheFrameItsTimeIsReached) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    h->StartRoutine(h->After(1.0, false));
    Frames(s, 59);
    EXPECT_EQ(h->fired, 0);
    Frames(s, 1);
    EXPECT_EQ(h->fired, 1);
}

TEST(Routines, HidingTheOwnerCancelsForGood) {
    Scene s;
    auto* o = s.CreateObject("h");
    auto* h = o->AddComponent<Host>();
    h->StartRoutine(h->After(0.1, false));
    h->StartRoutine(h->Ticker());
    EXPECT_EQ(h->ticks, 1);  // runs at once until its first wait
    o->SetActive(false);
    o->SetActive(true);
    Frames(s, 30);
    EXPECT_EQ(h->fired, 0);
    EXPECT_EQ(h->ticks, 1);
    EXPECT_EQ(s.routines().Count(), 0u);
    // A disabled component refuses new routines.
    h->SetEnabled(false);
    EXPECT_FALSE(h->StartRoutine(h->Ticker()));
}

TEST(Routines, DestroyingTheOwnerDropsPendingRoutines) {
    Scene s;
    auto* o = s.CreateObject("h");
    auto* h = o->AddComponent<Host>();
    h->StartRoutine(h->Ticker());
    s.Destroy(o);
    s.Frame(1.0 / 60);
    EXPECT_EQ(s.routines().Count(), 0u);
}

TEST(Routines, AwaitingAChildResumesWhenItEnds) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    h->StartRoutine(h->Parent());
    Frames(s, 10);
    EXPECT_TRUE(h->childDone);
    EXPECT_TRUE(h->parentSawChild);
}

TEST(Routines, StopByHandleAndExceptionsEndOnlyThatRoutine) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    auto t = h->StartRoutine(h->Ticker());
    engine::log::SetQuiet(true);
    h->StartRoutine(h->Throws());
    Frames(s, 3);
    engine::log::SetQuiet(false);
    EXPECT_TRUE(s.routines().IsRunning(t));
    h->StopRoutine(t);
    int before = h->ticks;
    Frames(s, 3);
    EXPECT_EQ(h->ticks, before);
}
