#include <gtest/gtest.h>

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

TEST(Ref, CyclesBetweenDestroyedObjectsAreFreedAtTeardown) {
    struct Node : engine::Component {
        Ref<Node> other;
    };
    {
        Scene s;
        auto* a = s.CreateObject("a")->AddComponent<Node>();
        auto* b = s.CreateObject("b")->AddComponent<Node>();
        a->other = b;
        b->other = a;
        s.DestroyImmediate(&a->object());
        s.DestroyImmediate(&b->object());
        EXPECT_EQ(engine::Object::GraveyardSize(), 2);
    }
    EXPECT_EQ(engine::Object::GraveyardSize(), 0);  // LeakSanitizer checks the rest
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
