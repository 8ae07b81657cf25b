/*
 * Tests coroutines that components start and the scene resumes frame by frame: when waits end,
 * what cancels a routine, and how routines wait on each other and on tweens. Small host components
 * hold the coroutines and note their progress in public fields. A test starts a routine, which
 * runs at once up to its first wait, then steps the scene and reads those fields. The frame counts
 * assume steps of 1/60 second.
 */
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
    // Has no end of its own, so it runs until it is stopped or its owner goes. The count rises
    // before the wait, so starting it already gives one tick.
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
        // Copies the flag at the moment of resuming: true only if the child had finished by then.
        parentSawChild = childDone;
    }
    Routine Throws() {
        // Waits first, so the exception comes out while the scene is stepping and not inside
        // StartRoutine.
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
    // Half a second is 30 frames. 29 are too few, and the two after them leave one frame of slack
    // for rounding.
    Frames(s, 29);
    EXPECT_EQ(h->fired, 1);
    Frames(s, 2);
    EXPECT_EQ(h->fired, 2);
}

TEST(Routines, WaitFiresOnTheFrameItsTimeIsReached) {
    Scene s;
    auto* h = s.CreateObject("h")->AddComponent<Host>();
    h->StartRoutine(h->After(1.0, false));
    // 59 frames make about 0.983 s; the 60th reaches 1.0 and must be enough, although 1/60 has no
    // exact binary form.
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
    // Showing the owner again does not bring the routines back: 30 frames are well past the 0.1 s
    // wait, yet neither counter moves.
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
    // The component may be gone after this, so the check asks the scene's routine list and leaves
    // h alone.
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
    // Both routines belong to the same component, so the exception ended its own routine without
    // stopping its neighbour.
    EXPECT_TRUE(s.routines().IsRunning(t));
    h->StopRoutine(t);
    int before = h->ticks;
    Frames(s, 3);
    EXPECT_EQ(h->ticks, before);
}

namespace {
// Waits on tweens of its own making; `log` records what ran in which frame.
class TweenHost : public engine::Component {
  public:
    // Leaves the frame number of each stage it reaches; a stage not reached keeps its -1.
    Routine Fill(engine::SceneObject* target, float seconds, double then) {
        co_await engine::WaitForTween(engine::Tween::LocalMove(target, {1, 0, 0}, seconds));
        filledAt = scene().clock().frameCount();
        filledX = target->transform().localPosition().x;
        co_await engine::Wait(then);
        thenAt = scene().clock().frameCount();
    }
    Routine Finisher(engine::TweenHandle h) {
        co_await engine::NextFrame();
        h.Kill(true);  // wakes the routine waiting on it, inside this one
        finisherGoesOn = true;
        co_await engine::NextFrame();
        finisherDone = true;
    }
    int64_t filledAt = -1, thenAt = -1;
    float filledX = 0;
    bool finisherGoesOn = false, finisherDone = false;
};

// The same sequence written with callbacks, for comparison.
class CallbackHost : public engine::Component {
  public:
    Routine After(double s) {
        co_await engine::Wait(s);
        thenAt = scene().clock().frameCount();
    }
    void Fill(engine::SceneObject* target, float seconds, double then) {
        // The callback captures this, so the host has to be alive when the tween completes. The
        // second wait is started from inside the callback, which makes its timing comparable to
        // the coroutine's.
        engine::Tween::LocalMove(target, {1, 0, 0}, seconds).OnComplete([this, then] {
            filledAt = scene().clock().frameCount();
            StartRoutine(After(then));
        });
    }
    int64_t filledAt = -1, thenAt = -1;
};
}  // namespace

TEST(Routines, WaitingForATweenResumesWhereItsCompletionWouldRun) {
    Scene s;
    auto* a = s.CreateObject("a");
    auto* b = s.CreateObject("b");
    auto* r = s.CreateObject("r")->AddComponent<TweenHost>();
    auto* c = s.CreateObject("c")->AddComponent<CallbackHost>();
    r->StartRoutine(r->Fill(a, 0.5f, 1.0));
    c->Fill(b, 0.5f, 1.0);
    // Two seconds, enough for the 0.5 s tween and the 1.0 s wait after it.
    Frames(s, 120);
    // Without this check two hosts that both stayed at -1 would count as equal.
    EXPECT_GT(r->filledAt, 0);
    EXPECT_EQ(r->filledAt, c->filledAt);
    EXPECT_EQ(r->filledX, 1.0f);  // the tween's last value is written
    EXPECT_EQ(r->thenAt, c->thenAt);
    EXPECT_GT(r->thenAt, r->filledAt);
}

TEST(Routines, ATweenThatEndsWithoutCompletingEndsTheRoutine) {
    struct Case {
        const char* name;
        void (*end)(Scene&, engine::SceneObject* target, engine::SceneObject* owner);
    };
    // Each entry ends the wait in its own way. The lambdas capture nothing, so they convert to
    // plain function pointers and get what they need as arguments.
    const Case cases[] = {
        {"tween killed",
         [](Scene&, engine::SceneObject* t, engine::SceneObject*) { engine::Tween::Kill(t); }},
        {"target destroyed",
         [](Scene& s, engine::SceneObject* t, engine::SceneObject*) { s.Destroy(t); }},
        {"owner hidden",
         [](Scene&, engine::SceneObject*, engine::SceneObject* o) { o->SetActive(false); }},
        {"owner destroyed",
         [](Scene& s, engine::SceneObject*, engine::SceneObject* o) { s.Destroy(o); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Scene s;
        auto* target = s.CreateObject("t");
        auto* owner = s.CreateObject("o");
        auto* r = owner->AddComponent<TweenHost>();
        // One case destroys the owner, after which r may dangle; the Ref is asked before the
        // component is read again.
        engine::Ref<TweenHost> alive(r);
        engine::RoutineHandle h = r->StartRoutine(r->Fill(target, 0.5f, 0.0));
        // About 0.17 s into a 0.5 s tween, so it is cut off midway. The 60 frames afterwards go
        // well past the time it would have completed.
        Frames(s, 10);
        k.end(s, target, owner);
        Frames(s, 60);
        EXPECT_FALSE(s.routines().IsRunning(h));
        if (TweenHost* still = alive.Alive()) {
            EXPECT_EQ(still->filledAt, -1);
        }
    }
}

TEST(Routines, ARoutineCompletingAnotherOnesTweenWakesItAndGoesOn) {
    Scene s;
    auto* target = s.CreateObject("t");
    auto* r = s.CreateObject("r")->AddComponent<TweenHost>();
    auto* k = s.CreateObject("k")->AddComponent<TweenHost>();
    // Ten seconds long, so within the two frames of this test it can complete only through Kill.
    engine::TweenHandle tween = engine::Tween::LocalMove(target, {2, 0, 0}, 10.0f);
    // The host and the tween are passed as parameters because a coroutine copies those into its
    // own frame. Captures would live in the lambda object, which is gone at the end of this
    // statement while the routine is still waiting.
    r->StartRoutine([](TweenHost* self, engine::TweenHandle t) -> Routine {
        co_await engine::WaitForTween(t);
        self->filledAt = self->scene().clock().frameCount();
    }(r, tween));
    // Started second, so the other routine is already waiting on the tween when Kill completes it.
    k->StartRoutine(k->Finisher(tween));
    s.Frame(1.0 / 60);
    EXPECT_EQ(r->filledAt, 1);  // woken inside the other routine, in the same frame
    // Shows that control came back from Kill after the nested wake-up; the next frame shows that
    // the finisher's own wait still works.
    EXPECT_TRUE(k->finisherGoesOn);
    EXPECT_FALSE(k->finisherDone);
    s.Frame(1.0 / 60);
    EXPECT_TRUE(k->finisherDone);
    EXPECT_EQ(target->transform().localPosition().x, 2.0f);
}
