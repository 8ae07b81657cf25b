#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"

#include "platform/events/event.h"
#include "platform/scene/scene.h"

using engine::Event;
using engine::Ref;
using engine::Scene;

TEST(Events, OwnedSubscriptionsEndWithTheirOwner) {
    Scene s;
    Event<int> ev;
    auto* o = s.CreateObject("o");
    struct C : engine::Component {};
    auto* c = o->AddComponent<C>();
    int owned = 0, free = 0;
    ev.Add(c, [&](int v) { owned += v; });
    auto sub = ev.Add([&](int v) { free += v; });
    ev.Invoke(1);
    s.DestroyImmediate(o);
    ev.Invoke(2);
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(free, 3);
    ev.Remove(sub);
    ev.Invoke(4);
    EXPECT_EQ(free, 3);
    EXPECT_EQ(ev.ListenerCount(), 0u);
}

TEST(Events, ListenersAddedOrRemovedDuringInvokeAreSafe) {
    Event<> ev;
    int a = 0, b = 0;
    engine::Subscription sa;
    sa = ev.Add([&] {
        ++a;
        ev.Remove(sa);
        ev.Add([&] { ++b; });
    });
    ev.Invoke();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // added during the call: runs from the next one
    ev.Invoke();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

// Listeners run in place: one that adds many others (moving the list) and removes itself
// still reads its own captures afterwards, and a steady call allocates nothing.
TEST(Events, ListenersRunInPlaceWithoutCopiesEvenWhenTheListMoves) {
    Event<int> ev;
    std::string seen;
    const std::string big(64, 'x');  // a capture too large for std::function's own buffer
    engine::Subscription self;
    self = ev.Add([&, big](int) {
        for (int i = 0; i < 100; ++i)
            ev.Add([](int) {});
        ev.Remove(self);
        seen = big;
    });
    ev.Invoke(1);
    EXPECT_EQ(seen, big);
    EXPECT_EQ(ev.ListenerCount(), 100u);

    Event<int> steady;
    int sum = 0;
    steady.Add([&sum, big](int v) { sum += v + static_cast<int>(big.size()); });
    steady.Invoke(1);
    EXPECT_EQ(testing_support::AllocationsDuring([&] { steady.Invoke(2); }), 0u);
    EXPECT_EQ(sum, 65 + 66);
}

// Showing and hiding objects with components, and routines that start and end, allocate
// nothing once the first of each has run.
TEST(Lifecycle, SteadyActivationAndRoutinesAllocateNothing) {
    Scene scene;
    engine::SceneObject* panel = scene.CreateObject("Panel");
    for (int i = 0; i < 8; ++i)
        scene.CreateObject("Child", panel)->AddComponent<engine::Component>();
    auto* owner = scene.CreateObject("Owner")->AddComponent<engine::Component>();
    auto wait = []() -> engine::Routine { co_await engine::NextFrame(); };
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kFramesKept = false;  // the sanitizer build keeps routine frames on the heap
#else
    constexpr bool kFramesKept = true;
#endif
    auto cycle = [&] {
        panel->SetActive(false);
        panel->SetActive(true);
        if (kFramesKept) owner->StartRoutine(wait());
        scene.Frame(1.0 / 60);
        scene.Frame(1.0 / 60);
    };
    for (int i = 0; i < 40; ++i)  // the routine list grows to its working size
        cycle();
    EXPECT_EQ(testing_support::AllocationsDuring([&] {
                  for (int i = 0; i < 10; ++i)
                      cycle();
              }),
              0u);
}

TEST(Ref, DestroyedObjectsHeldByRefsAreFreedAtOnce) {
    // Two fighters holding each other: their memory goes with their destruction, during
    // play; the Refs keep only life blocks, which go with the last Ref.
    struct Node : engine::Component {
        Ref<Node> other;
        std::vector<int> payload = std::vector<int>(1000, 7);
    };
    const int before = engine::Object::DeadBlockCount();
    Scene s;
    auto* a = s.CreateObject("a")->AddComponent<Node>();
    auto* b = s.CreateObject("b")->AddComponent<Node>();
    a->other = b;
    b->other = a;
    Ref<Node> ra(a), rb(b);
    Ref<engine::SceneObject> oa(&a->object());
    s.Destroy(&a->object());
    s.Frame(1.0 / 60);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(oa);
    EXPECT_EQ(ra.get(), nullptr);
    EXPECT_EQ(ra.Alive(), nullptr);
    EXPECT_TRUE(ra.IsSet());
    ASSERT_TRUE(rb);
    EXPECT_FALSE(rb->other);  // b's Ref to a tests false and holds no memory of a
    EXPECT_EQ(engine::Object::DeadBlockCount(), before + 2);  // a's component and object
    s.DestroyImmediate(&b->object());
    EXPECT_EQ(engine::Object::DeadBlockCount(), before + 3);  // b's Ref to a went with b
    ra = nullptr;
    oa = nullptr;
    rb = nullptr;
    EXPECT_EQ(engine::Object::DeadBlockCount(), before);  // LeakSanitizer checks the memory
}

TEST(Ref, ConvertsAndCastsBetweenTypes) {
    Scene s;
    struct A : engine::Component {};
    struct B : A {};
    auto* b = s.CreateObject("o")->AddComponent<B>();
    Ref<A> ra = Ref<B>(b);
    EXPECT_TRUE(ra);
    EXPECT_EQ(engine::RefCast<B>(ra).get(), b);
    Ref<engine::Component> rc = ra;
    s.DestroyImmediate(&b->object());
    EXPECT_FALSE(rc);
    EXPECT_TRUE(rc.IsSet());
    EXPECT_EQ(rc.Alive(), nullptr);
}

TEST(Components, LookUpByTypeFindsBasesInterfacesAndOnlyLiveOnes) {
    // The look-up table is kept per (dynamic type, wanted type): several types, a base, an
    // interface that is not a component, and a second component of a type already seen.
    struct Handler {
        virtual ~Handler() = default;
        virtual int Which() const = 0;
    };
    struct Base : engine::Component {};
    struct A : Base {};
    struct B : engine::Component, Handler {
        int Which() const override { return 2; }
    };
    struct C : A, Handler {
        int Which() const override { return 3; }
    };
    Scene s;
    auto* o = s.CreateObject("o");
    auto* b = o->AddComponent<B>();
    auto* c = o->AddComponent<C>();
    EXPECT_EQ(o->GetComponent<A>(), c);
    EXPECT_EQ(o->GetComponent<Base>(), c);
    ASSERT_EQ(o->GetComponent<Handler>(), static_cast<Handler*>(b));
    EXPECT_EQ(o->GetComponent<Handler>()->Which(), 2);
    EXPECT_EQ(o->GetComponents<Handler>().size(), 2u);
    EXPECT_EQ(o->GetComponents<Handler>()[1]->Which(), 3);
    auto* o2 = s.CreateObject("o2");
    auto* c2 = o2->AddComponent<C>();
    EXPECT_EQ(o2->GetComponent<Handler>(), static_cast<Handler*>(c2));
    EXPECT_EQ(o2->GetComponent<B>(), nullptr);
    s.DestroyImmediate(b);
    EXPECT_EQ(o->GetComponent<Handler>()->Which(), 3);
}
