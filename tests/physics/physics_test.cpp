// Rigid bodies, colliders, contacts and the layer matrix, driven one fixed step per frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using namespace engine;

namespace {

// Seconds per step, so 50 steps make one second; the step counts in the tests below are chosen
// with that in mind.
constexpr double kStep = 0.02;

// Writes "<own name>:<event>:<partner name>:<partner tag>" for every contact call.
class ContactLog : public Component {
  public:
    explicit ContactLog(std::vector<std::string>* out) : out_(out) {}
    // Runs after the event has been written, so a hook that destroys or disables objects does not
    // lose the entry that set it off.
    std::function<void(const Contact&)> onEnter;
    void OnTriggerEnter(const Contact& c) override { Add("TriggerEnter", c), Hook(c); }
    void OnTriggerExit(const Contact& c) override { Add("TriggerExit", c); }
    void OnCollisionEnter(const Contact& c) override { Add("CollisionEnter", c), Hook(c); }
    void OnCollisionExit(const Contact& c) override { Add("CollisionExit", c); }

  private:
    void Add(const char* what, const Contact& c) {
        // The tag comes from the contact and the name from the partner object, so both ways of
        // identifying a partner are exercised.
        out_->push_back(object().name + ":" + what + ":" + c.object->name + ":" + c.tag);
    }
    void Hook(const Contact& c) {
        if (onEnter) onEnter(c);
    }
    std::vector<std::string>* out_;
};

class PhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override { log::SetQuiet(true); }
    void TearDown() override { log::SetQuiet(false); }

    // Gives the object a log of its own. Children made directly through the scene need one added
    // by hand, or their events go unrecorded.
    SceneObject* Make(const std::string& name, glm::vec3 pos, const std::string& tag = "Untagged") {
        SceneObject* o = scene.CreateObject(name);
        o->tag = tag;
        o->transform().SetPosition(pos);
        o->AddComponent<ContactLog>(&events);
        return o;
    }
    // Dynamic with gravity unless told otherwise. Without a call to this an object stays static,
    // whatever colliders it has.
    Rigidbody* Body(SceneObject* o, bool kinematic = false, bool gravity = true) {
        auto* rb = o->AddComponent<Rigidbody>();
        rb->isKinematic = kinematic;
        rb->useGravity = gravity;
        return rb;
    }
    void Steps(int n) { testing_support::Frames(scene, n, kStep); }
    // Hands over the events and leaves the list empty, so each check sees only what came since the
    // last one.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    Scene scene;
    std::vector<std::string> events;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST_F(PhysicsTest, FallingBodyEntersAndLeavesTriggerOnBothSides) {
    SceneObject* zone = Make("Zone", {0, 0, 0}, "Water");
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = {4, 1, 4};
    box->isTrigger = true;
    SceneObject* ball = Make("Ball", {0, 3, 0}, "Player");
    // With radius 0.5 against a zone half a metre high on each side of zero, the ball overlaps
    // between heights of 1 and -1. Falling from 3, it passes through well within the 150 steps.
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    Body(ball);

    std::vector<std::string> all;
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        for (auto& e : Take())
            all.push_back(e);
    }
    // The side of the older collider hears first.
    EXPECT_THAT(all, ElementsAre("Zone:TriggerEnter:Ball:Player", "Ball:TriggerEnter:Zone:Water",
                                 "Zone:TriggerExit:Ball:Player", "Ball:TriggerExit:Zone:Water"));
    EXPECT_LT(ball->transform().position().y, -2.0f);  // a trigger does not stop it
}

TEST_F(PhysicsTest, BodyLandsOnGroundAndLeavesItWithCollisionEvents) {
    SceneObject* ground = Make("Ground", {0, -0.5f, 0}, "Ground");
    // A box one metre thick centred at -0.5 has its top at 0, so a ball of radius 0.5 comes to
    // rest with its centre at 0.5.
    ground->AddComponent<BoxCollider>()->size = {10, 1, 10};
    SceneObject* ball = Make("Ball", {0, 1, 0});
    ball->AddComponent<SphereCollider>();
    Rigidbody* rb = Body(ball);

    Steps(100);
    // Two entries for 100 steps: a contact that lasts is reported when it begins and not again
    // while the ball rests.
    EXPECT_THAT(Take(), ElementsAre("Ground:CollisionEnter:Ball:Untagged",
                                    "Ball:CollisionEnter:Ground:Ground"));
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);  // resting, not sinking

    // Gravity is switched off so that the upward push lifts the ball clear for good and the exit
    // is not followed by a new landing.
    rb->useGravity = false;
    rb->SetVelocity({0, 5, 0});
    Steps(20);
    EXPECT_THAT(Take(), ElementsAre("Ground:CollisionExit:Ball:Untagged",
                                    "Ball:CollisionExit:Ground:Ground"));
}

// Which overlaps report, by what each side is: the usual engine rules, which the game's
// authored content relies on (a trigger needs a body on one side; solid contacts need a
// moving, non-kinematic body).
struct PairCase {
    // Build reads these words: a leading "kinematic" or "dynamic" adds that body, and "trigger"
    // anywhere makes the collider a trigger. "static" adds no body.
    const char* a;
    const char* b;
    const char* expected;  // "", "Trigger" or "Collision"
};

class PairRules : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {
  protected:
    void Build(const std::string& kind, const std::string& name, glm::vec3 pos) {
        SceneObject* o = Make(name, pos);
        auto* c = o->AddComponent<SphereCollider>();
        c->isTrigger = kind.find("trigger") != std::string::npos;
        // rfind with position 0 matches at the start of the text only, so it is a prefix test.
        // Gravity stays off for both kinds, so the pair keeps its overlap.
        if (kind.rfind("kinematic", 0) == 0) Body(o, true, false);
        if (kind.rfind("dynamic", 0) == 0) Body(o, false, false);
    }
};

TEST_P(PairRules, OverlapReportsByKind) {
    const PairCase& p = GetParam();
    Build(p.a, "A", {0, 0, 0});
    // Two spheres of the default radius 0.5 touch up to a distance of 1, so at 0.6 they overlap by
    // 0.4.
    Build(p.b, "B", {0.6f, 0, 0});
    Steps(2);
    std::string kind = p.expected;
    if (kind.empty()) {
        EXPECT_THAT(Take(), IsEmpty());
    } else {
        // Each side gets exactly one event. The order is left open here, since this table is about
        // which pairs report at all.
        EXPECT_THAT(Take(), UnorderedElementsAre("A:" + kind + "Enter:B:Untagged",
                                                 "B:" + kind + "Enter:A:Untagged"));
    }
}

// The first four rows are the silent ones. A trigger without a body on either side reports
// nothing, while a kinematic trigger reports even against a static collider.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PairRules,
    ::testing::Values(PairCase{"static", "static", ""}, PairCase{"static trigger", "static", ""},
                      PairCase{"static", "kinematic", ""}, PairCase{"kinematic", "kinematic", ""},
                      PairCase{"static", "dynamic", "Collision"},
                      PairCase{"kinematic", "dynamic", "Collision"},
                      PairCase{"dynamic", "dynamic", "Collision"},
                      PairCase{"static trigger", "kinematic", "Trigger"},
                      PairCase{"static trigger", "dynamic", "Trigger"},
                      PairCase{"kinematic trigger", "static", "Trigger"},
                      PairCase{"kinematic trigger", "static trigger", "Trigger"},
                      PairCase{"dynamic trigger", "dynamic", "Trigger"}));

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformCrossesATrigger) {
    SceneObject* gate = Make("Gate", {0, 0, 5}, "BarrierCollider");
    auto* box = gate->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {6, 4, 1};
    SceneObject* rider = Make("Rider", {0, 0, 0});
    rider->AddComponent<CapsuleCollider>();
    Body(rider, true);

    std::vector<std::string> all;
    for (int i = 0; i < 50; ++i) {
        // The transform is written directly, with no velocity and no MovePosition. The rider
        // advances 0.25 per step up to 12.25, through a gate that spans 4.5 to 5.5, in steps small
        // enough to be seen inside it.
        rider->transform().SetPosition({0, 0, i * 0.25f});
        Steps(1);
        for (auto& e : Take())
            all.push_back(e);
    }
    EXPECT_THAT(
        all,
        ElementsAre("Gate:TriggerEnter:Rider:Untagged", "Rider:TriggerEnter:Gate:BarrierCollider",
                    "Gate:TriggerExit:Rider:Untagged", "Rider:TriggerExit:Gate:BarrierCollider"));
}

TEST_F(PhysicsTest, KinematicMovePositionPushesDynamicBody) {
    SceneObject* pusher = Make("Pusher", {0, 0, 0});
    pusher->AddComponent<BoxCollider>();
    Rigidbody* k = Body(pusher, true);
    SceneObject* crate = Make("Crate", {1.2f, 0, 0});
    crate->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Body(crate, false, false);

    for (int i = 1; i <= 25; ++i) {
        // Asks for 0.1 further each step, which is 5 m/s, so 25 steps end at 2.5.
        k->MovePosition({i * 0.1f, 0, 0});
        Steps(1);
    }
    // The pusher arrives exactly where it was sent: the crate does not hold a kinematic body back.
    EXPECT_NEAR(pusher->transform().position().x, 2.5f, 1e-4f);
    EXPECT_GT(crate->transform().position().x, 2.5f);  // pushed ahead, not passed through
    EXPECT_THAT(Take(), ::testing::Contains("Crate:CollisionEnter:Pusher:Untagged"));
}

TEST_F(PhysicsTest, LayerMatrixSwitchedAtRunTimeEndsAndRestartsContacts) {
    SceneObject* zone = Make("Zone", {0, 0, 0});
    zone->SetLayer(8);
    auto* c = zone->AddComponent<BoxCollider>();
    c->isTrigger = true;
    c->size = {4, 4, 4};
    SceneObject* ball = Make("Ball", {0, 0, 0});
    ball->SetLayer(9);
    ball->AddComponent<SphereCollider>();
    Body(ball, false, false);
    Steps(2);
    // One enter for each side; taking them here leaves the list clear for the exits.
    EXPECT_EQ(Take().size(), 2u);

    // Set as (9, 8) and read back as (8, 9): the order of the two layers must not matter.
    Physics::IgnoreLayerCollision(9, 8, true);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    Steps(2);
    // Nothing has moved, yet both sides hear an exit, because an ignored pair ends like one that
    // separated.
    EXPECT_THAT(Take(), UnorderedElementsAre("Zone:TriggerExit:Ball:Untagged",
                                             "Ball:TriggerExit:Zone:Untagged"));
    // Further steps show that the exit is reported once, and that the overlap does not start again
    // while the layers ignore each other.
    Steps(5);
    EXPECT_THAT(Take(), IsEmpty());

    Physics::IgnoreLayerCollision(8, 9, false);
    Steps(2);
    EXPECT_THAT(Take(), UnorderedElementsAre("Zone:TriggerEnter:Ball:Untagged",
                                             "Ball:TriggerEnter:Zone:Untagged"));

    // Moving an object to an ignored layer counts too.
    Physics::IgnoreLayerCollision(8, 3, true);
    ball->SetLayer(3);
    Steps(2);
    // The two events are the exits of both sides: layer 3 ignores layer 8, so the move ends the
    // contact made just before.
    EXPECT_EQ(Take().size(), 2u);
}

TEST_F(PhysicsTest, DestroyingThePartnerDuringDispatchStopsTheEvent) {
    SceneObject* zone = Make("Zone", {0, 0, 0});
    auto* c = zone->AddComponent<BoxCollider>();
    c->isTrigger = true;
    SceneObject* ball = Make("Ball", {0, 0, 0});
    ball->AddComponent<SphereCollider>();
    Body(ball, false, false);
    // Whichever side hears first removes the other at once: the other hears nothing.
    for (SceneObject* o : {zone, ball})
        o->GetComponent<ContactLog>()->onEnter = [this](const Contact& k) {
            // Immediate removal happens inside the callback, so the rest of this step's dispatch
            // has to cope with a partner that is already gone.
            scene.DestroyImmediate(k.object.Alive());
        };
    Steps(3);
    auto got = Take();
    ASSERT_EQ(got.size(), 1u);
    // One root left shows that the first listener really removed the other.
    EXPECT_EQ(scene.roots().size(), 1u);
    Steps(3);
    EXPECT_THAT(Take(), IsEmpty());  // no exit for a destroyed partner
}

TEST_F(PhysicsTest, DeactivatingDuringDispatchRemovesTheBodyAtOnce) {
    SceneObject* zone = Make("Zone", {0, 0, 0});
    auto* c = zone->AddComponent<BoxCollider>();
    c->isTrigger = true;
    SceneObject* a = Make("A", {0, 0, 0});
    a->AddComponent<SphereCollider>();
    Body(a, false, false);
    SceneObject* b = Make("B", {0.2f, 0, 0});
    // B is a trigger that also overlaps A, so three pairs are waiting: the zone with A, the zone
    // with B, and A with B.
    b->AddComponent<SphereCollider>()->isTrigger = true;
    Body(b, false, false);
    // The zone switches both visitors off on the first enter it hears.
    zone->GetComponent<ContactLog>()->onEnter = [&](const Contact&) {
        a->SetActive(false);
        b->SetActive(false);
    };
    Steps(2);
    auto got = Take();
    // The first event switches both visitors off, so the visitor's own half and the other two
    // pairs must stay silent.
    ASSERT_EQ(got.size(), 1u);
    // Which visitor the zone hears first is not fixed, so the check stops before its name.
    EXPECT_EQ(got[0].rfind("Zone:TriggerEnter:", 0), 0u);
    // Read before another step runs, so the body has to leave the simulation with the deactivation
    // itself.
    EXPECT_FALSE(a->GetComponent<Rigidbody>()->simulated());
    Steps(3);
    EXPECT_THAT(Take(), IsEmpty());

    // Back on: the overlap begins again.
    zone->GetComponent<ContactLog>()->onEnter = nullptr;
    a->SetActive(true);
    Steps(2);
    // Only A was switched back on, so the pair of A and the zone is all that begins.
    EXPECT_THAT(Take(), UnorderedElementsAre("Zone:TriggerEnter:A:Untagged",
                                             "A:TriggerEnter:Zone:Untagged"));
}

TEST_F(PhysicsTest, DeferredDestroyKeepsTheCurrentDispatchAndSendsNoExit) {
    SceneObject* zone = Make("Zone", {0, 0, 0});
    zone->AddComponent<BoxCollider>()->isTrigger = true;
    SceneObject* ball = Make("Ball", {0, 0, 0});
    ball->AddComponent<SphereCollider>();
    Body(ball, false, false);
    zone->GetComponent<ContactLog>()->onEnter = [this](const Contact& k) {
        // Unlike DestroyImmediate, this leaves the ball alive until the current dispatch is over,
        // which is why its own enter still arrives.
        scene.Destroy(k.object.Alive());
    };
    Steps(1);
    EXPECT_EQ(Take().size(), 2u);  // the ball still hears its enter this step
    Steps(3);
    // The ball is gone by now. Its partner gets no exit event, so code that tracks overlaps cannot
    // rely on one for destroyed objects.
    EXPECT_THAT(Take(), IsEmpty());
    EXPECT_EQ(scene.roots().size(), 1u);
}

TEST_F(PhysicsTest, ChildTriggerOfABodyReportsToItsObjectAndTheBodyObject) {
    SceneObject* fighter = Make("Fighter", {0, 0, 0});
    // The fighter has a body but no collider, so what it hears can only come through the hand.
    Body(fighter, true);
    SceneObject* hand = scene.CreateObject("Hand", fighter);
    hand->AddComponent<ContactLog>(&events);
    hand->transform().SetLocalPosition({3, 0, 0});
    hand->AddComponent<SphereCollider>()->isTrigger = true;
    SceneObject* pickup = Make("Pickup", {3, 0, 0}, "Weapon");
    pickup->AddComponent<BoxCollider>()->isTrigger = true;
    Steps(2);
    // The visitor's side gets two events, one on the collider's object and one on the body's. The
    // pickup gets a single one, and it names the hand.
    EXPECT_THAT(Take(), UnorderedElementsAre("Hand:TriggerEnter:Pickup:Weapon",
                                             "Fighter:TriggerEnter:Pickup:Weapon",
                                             "Pickup:TriggerEnter:Hand:Untagged"));
    EXPECT_EQ(hand->GetComponent<Collider>()->attachedRigidbody(),
              fighter->GetComponent<Rigidbody>());
}

TEST_F(PhysicsTest, ContactsNameTheChildColliderOfACompoundBody) {
    SceneObject* kart = Make("Kart", {0, 3, 0});
    kart->AddComponent<SphereCollider>()->radius = 0.5f;
    Body(kart);
    SceneObject* lance = scene.CreateObject("Lance", kart);
    lance->AddComponent<ContactLog>(&events);
    // Puts the lance four metres from the kart's centre, out of reach of the kart's own sphere, so
    // the two colliders of this body can be told apart.
    lance->transform().SetLocalPosition({4, 0, 0});
    auto* box = lance->AddComponent<BoxCollider>();
    box->size = {1, 0.4f, 0.4f};
    SceneObject* flag = Make("Flag", {4, 3, 0}, "Balloon");
    flag->AddComponent<BoxCollider>()->isTrigger = true;
    Steps(1);
    EXPECT_THAT(Take(), UnorderedElementsAre("Lance:TriggerEnter:Flag:Balloon",
                                             "Kart:TriggerEnter:Flag:Balloon",
                                             "Flag:TriggerEnter:Lance:Untagged"));
    // Falling onto a ground that only the lance reaches.
    SceneObject* ledge = Make("Ledge", {4, -1, 0}, "Ground");
    // Spans 3 to 5 along x, while the kart's sphere ends at 0.5, so the landing can only be the
    // lance's.
    ledge->AddComponent<BoxCollider>()->size = {2, 1, 2};
    Steps(120);
    auto got = Take();
    EXPECT_THAT(got, ::testing::Contains("Ledge:CollisionEnter:Lance:Untagged"));
    EXPECT_THAT(got, ::testing::Contains("Kart:CollisionEnter:Ledge:Ground"));
    // The partner is named by the collider that touched, so the ledge must not hear of the kart,
    // even though the kart hears of the ledge.
    EXPECT_THAT(got, ::testing::Not(::testing::Contains("Ledge:CollisionEnter:Kart:Untagged")));
}

// An arm swung under its rider's body: it meets what lies where it is now, and leaves what
// lay where it was, move after move.
TEST_F(PhysicsTest, ChildMovedUnderABodyCollidesWhereItIsNow) {
    SceneObject* rider = Make("Rider", {0, 0, 0});
    rider->AddComponent<SphereCollider>()->radius = 0.5f;
    // The rider is kinematic and never moves here. The arm has no body of its own, so only its
    // offset under the rider changes.
    Body(rider, true, false);
    SceneObject* arm = scene.CreateObject("Arm", rider);
    arm->AddComponent<ContactLog>(&events);
    arm->AddComponent<BoxCollider>()->size = {1, 0.2f, 0.2f};
    arm->transform().SetLocalPosition({2, 0, 0});
    struct Reach {
        const char* balloon;
        glm::vec3 at;
        float yaw;  // the arm turned as it swings
    };
    // Each place lies three metres out, a quarter turn from the last, and none is near the arm's
    // starting point at x = 2.
    const Reach reaches[] = {
        {"Front", {0, 0, 3}, 90}, {"Left", {-3, 0, 0}, 180}, {"Back", {0, 0, -3}, 270}};
    for (const Reach& r : reaches) {
        auto* s = Make(r.balloon, r.at, "Balloon")->AddComponent<SphereCollider>();
        s->radius = 0.3f;
        s->isTrigger = true;
    }
    Steps(2);
    EXPECT_THAT(Take(), IsEmpty());
    PhysicsWorld& world = PhysicsWorld::Of(scene);
    // Where the arm lay before the current move; the second ray below is cast there.
    glm::vec3 was{2, 0, 0};
    const char* last = nullptr;
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.balloon);
        // Changes the child's local pose alone. The physics must notice it although the rider's
        // own transform stays the same.
        arm->transform().SetLocalPosition(r.at);
        arm->transform().SetLocalEulerAngles({0, r.yaw, 0});
        Steps(2);
        auto got = Take();
        EXPECT_THAT(got,
                    ::testing::Contains("Arm:TriggerEnter:" + std::string(r.balloon) + ":Balloon"));
        // On the first move the arm comes from an empty spot, so there is no balloon to leave.
        if (last) {
            EXPECT_THAT(got,
                        ::testing::Contains("Arm:TriggerExit:" + std::string(last) + ":Balloon"));
        }
        RaycastHit hit;
        // A ray straight down over the new place must hit the arm. The balloon there is larger but
        // is a trigger, and with the last argument false the ray passes through it.
        ASSERT_TRUE(
            world.Raycast(r.at + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit, 0xffffffffu, false));
        EXPECT_EQ(&hit.collider->object(), arm);
        // A shape left behind at the old place would be hit here, so this catches a stale position
        // that the events alone might not show.
        EXPECT_FALSE(
            world.Raycast(was + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit, 0xffffffffu, false));
        was = r.at;
        last = r.balloon;
    }
}

TEST_F(PhysicsTest, ColliderReparentedUnderABodyBelongsToIt) {
    SceneObject* fighter = Make("Fighter", {0, 0, 0});
    fighter->AddComponent<SphereCollider>();
    Body(fighter, false, false);
    SceneObject* hand = scene.CreateObject("Hand", fighter);
    hand->transform().SetLocalPosition({0.8f, 0, 0});
    SceneObject* weapon = Make("Weapon", {10, 0, 0}, "Weapon");
    auto* blade = weapon->AddComponent<BoxCollider>();
    blade->isTrigger = true;
    Steps(1);
    // No body sits above the weapon yet, so its collider belongs to none.
    EXPECT_EQ(blade->attachedRigidbody(), nullptr);
    weapon->SetParent(hand, false);  // picked up: now overlapping its own fighter
    Steps(3);
    // Ownership follows the hierarchy: after the change of parent, the nearest body above the
    // blade is the fighter's, two levels up.
    EXPECT_EQ(blade->attachedRigidbody(), fighter->GetComponent<Rigidbody>());
    EXPECT_THAT(Take(), IsEmpty());  // no contact with its own body
}

// Force modes against the velocity they must give after a number of steps.
struct ForceCase {
    ForceMode mode;
    bool everyStep;  // applied in every FixedUpdate, or once before the first step
    float mass;
    glm::vec3 amount;
    int steps;
    glm::vec3 velocity;
};

// Asks for fixed-update ticks and runs the given function in each of them, so forces are applied
// from within the step as game code does it.
class Pusher : public Component {
  public:
    Pusher() { EnableTicks(kTickFixedUpdate); }
    std::function<void()> fn;
    void FixedUpdate() override {
        if (fn) fn();
    }
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, GiveTheExpectedVelocity) {
    const ForceCase& f = GetParam();
    SceneObject* o = Make("Body", {0, 0, 0});
    o->AddComponent<SphereCollider>();
    // Gravity is off so that the velocity measured comes from the push alone.
    Rigidbody* rb = Body(o, false, false);
    rb->mass = f.mass;
    rb->angularDrag = 0;
    // The table entry is captured by reference, which holds because the parameter lives as long as
    // the test.
    if (f.everyStep)
        o->AddComponent<Pusher>()->fn = [rb, &f] { rb->AddForce(f.amount, f.mode); };
    else {
        Steps(1);  // let the body take its mass before the single push
        rb->AddForce(f.amount, f.mode);
    }
    Steps(f.steps);
    glm::vec3 v = rb->velocity();
    EXPECT_NEAR(v.x, f.velocity.x, 1e-3f);
    EXPECT_NEAR(v.y, f.velocity.y, 1e-3f);
    EXPECT_NEAR(v.z, f.velocity.z, 1e-3f);
}

// The rest works out by hand: -2 m/s² for 25 steps of 0.02 s gives -1, an impulse of 4 on 4 kg
// gives 1, and a velocity change of 4 stays 4 although the mass is 7. The single pushes are
// followed by three steps, so the velocity must also hold.
INSTANTIATE_TEST_SUITE_P(
    Modes, ForceModes,
    ::testing::Values(
        // a = 3 m/s² for 10 steps of 0.02 s, whatever the mass.
        ForceCase{ForceMode::Acceleration, true, 5.0f, {3, 0, 0}, 10, {0.6f, 0, 0}},
        ForceCase{ForceMode::Acceleration, true, 0.5f, {0, 0, -2}, 25, {0, 0, -1}},
        // F = 10 N on 5 kg: 2 m/s² for 0.2 s.
        ForceCase{ForceMode::Force, true, 5.0f, {10, 0, 0}, 10, {0.4f, 0, 0}},
        // Instant changes.
        ForceCase{ForceMode::VelocityChange, false, 7.0f, {0, 0, 4}, 3, {0, 0, 4}},
        ForceCase{ForceMode::Impulse, false, 4.0f, {0, 0, 4}, 3, {0, 0, 1}}));

TEST_F(PhysicsTest, GravityGivesFreeFallAndStopsWithTheTimeScale) {
    SceneObject* o = Make("Ball", {0, 100, 0});
    o->AddComponent<SphereCollider>();
    Rigidbody* rb = Body(o);
    Steps(50);  // one second
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
    float y = o->transform().position().y;
    // A stopped clock freezes the body: the height must not change by a single bit, and the fall
    // speed is kept so that motion can resume.
    scene.clock().SetTimeScale(0);
    Steps(20);
    EXPECT_EQ(o->transform().position().y, y);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
}

TEST_F(PhysicsTest, DragRemovesItsShareOfVelocityEachStep) {
    SceneObject* o = Make("Ball", {0, 0, 0});
    o->AddComponent<SphereCollider>();
    Rigidbody* rb = Body(o, false, false);
    rb->drag = 5;
    // The step before SetVelocity lets the body take its drag, so that the four steps counted all
    // start from the full 10.
    Steps(1);
    rb->SetVelocity({10, 0, 0});
    Steps(4);
    // (1 - 5 × 0.02)^4 of the start.
    EXPECT_NEAR(rb->velocity().x, 10 * std::pow(0.9f, 4.0f), 1e-3f);
}

TEST_F(PhysicsTest, BodyFrozenOnWorldXKeepsItsXUnderAnyPush) {
    SceneObject* ground = Make("Ground", {0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
    ground->transform().SetEulerAngles({0, 0, 20});  // a slope that pushes sideways
    SceneObject* o = Make("Ball", {1.5f, 2, 0});
    o->AddComponent<SphereCollider>();
    Rigidbody* rb = Body(o);
    // Rotation is frozen as well, so the orientation can be compared exactly at the end.
    rb->constraints = kFreezePositionX | kFreezeRotation;
    auto* p = o->AddComponent<Pusher>();
    int n = 0;
    // Mixes the ways of giving a body speed, each with a part along the frozen axis. Over 120
    // steps the impulse comes 17 times and the direct velocity 10 times, in different steps.
    p->fn = [&] {
        ++n;
        rb->AddForce({50, 0, 3}, ForceMode::Force);
        rb->AddForce({2, 0, 0}, ForceMode::VelocityChange);
        if (n % 7 == 0) rb->AddForce({9, 1, 0}, ForceMode::Impulse);
        if (n % 11 == 0) rb->SetVelocity({30, 0, 1});
    };
    for (int i = 0; i < 120; ++i) {
        Steps(1);
        // Exact comparison on purpose: the frozen part has to be removed before the body moves. A
        // correction afterwards would show as small deviations.
        ASSERT_EQ(o->transform().position().x, 1.5f) << "step " << i;
        ASSERT_EQ(rb->velocity().x, 0.0f);
    }
    EXPECT_GT(o->transform().position().z, 1.0f);  // the other axes still move
    EXPECT_EQ(o->transform().rotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(PhysicsTest, BadValuesAreWarnedAndRefused) {
    log::SetCapture(true);
    SceneObject* o = Make("Ball", {0, 0, 0});
    auto* sphere = o->AddComponent<SphereCollider>();
    // Radius and mass are spoilt before the first step, so the body is set up from the bad values
    // and has to warn without failing.
    sphere->radius = 0;
    Rigidbody* rb = Body(o, false, false);
    rb->mass = -2;
    Steps(1);
    // These calls come once the body is in the simulation, where a single value that is not finite
    // would spread to everything it touches.
    rb->AddForce({NAN, 0, 0}, ForceMode::Impulse);
    rb->SetVelocity({0, INFINITY, 0});
    rb->AddTorque({0, 0, NAN});
    Steps(2);
    auto logs = log::TakeCaptured();
    log::SetCapture(false);
    auto has = [&](const std::string& s) {
        for (auto& l : logs)
            if (l.find(s) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("radius 0 is not positive"));
    EXPECT_TRUE(has("mass -2 is not positive"));
    EXPECT_TRUE(has("force (nan, 0, 0) refused"));
    EXPECT_TRUE(has("velocity (0, inf, 0) refused"));
    glm::vec3 v = rb->velocity();
    // Exactly zero: a refused call leaves no part of itself behind, not even its valid components.
    EXPECT_EQ(v, glm::vec3(0.0f));
    EXPECT_TRUE(std::isfinite(o->transform().position().x));
}

TEST_F(PhysicsTest, ScaledBoxTakesItsScaleAndFollowsItsSizeChanges) {
    SceneObject* wall = Make("Wall", {0, 0, 0});
    // A unit box scaled by 4 reaches 2 along x, so the probe at 1.8 lies inside. Without the scale
    // it would reach 0.5 and miss.
    wall->transform().SetLocalScale({4, 1, 1});
    auto* box = wall->AddComponent<BoxCollider>();
    box->isTrigger = true;
    SceneObject* probe = Make("Probe", {1.8f, 0, 0});
    probe->AddComponent<SphereCollider>()->radius = 0.1f;
    Body(probe, true);
    Steps(2);
    EXPECT_EQ(Take().size(), 2u);  // inside the scaled half extent of 2
    // The size is changed on the live collider: half of 0.5 times the scale 4 is 1, and the
    // probe's near edge is at 1.7, so the overlap ends without anything moving.
    box->size = {0.5f, 1, 1};      // now reaches 1 along x
    Steps(2);
    EXPECT_EQ(Take().size(), 2u);  // both exits
}

}  // namespace

namespace {

// Designer-set fields as a template writes them.
TEST(PhysicsFields, TemplateFieldsReachTheComponents) {
    // This test does not use the fixture, so it quiets the log itself and restores it at the end.
    log::SetQuiet(true);
    Scene scene;
    Json node = Json::parse(R"({
        "name": "Weapon", "layer": 9,
        "components": [
            {"type": "Rigidbody", "mass": 3, "drag": 0.5, "angularDrag": 1, "useGravity": false,
             "isKinematic": true, "constraints": 14},
            {"type": "CapsuleCollider", "isTrigger": true, "center": [0, 1, 0], "radius": 0.3,
             "height": 1.5, "direction": 2, "friction": 0.2, "bounciness": 0.4}
        ]})");
    SceneObject* o = InstantiateJson(node, "Test/Weapon");
    ASSERT_NE(o, nullptr);
    auto* rb = o->GetComponent<Rigidbody>();
    auto* cap = o->GetComponent<CapsuleCollider>();
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(rb->mass, 3.0f);
    EXPECT_EQ(rb->drag, 0.5f);
    EXPECT_EQ(rb->angularDrag, 1.0f);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_TRUE(rb->isKinematic);
    // The template's 14 is the bits 2, 4 and 8 together, which must match the constant for all
    // position axes.
    EXPECT_EQ(rb->constraints, uint32_t(kFreezePosition));
    EXPECT_TRUE(cap->isTrigger);
    EXPECT_EQ(cap->center, glm::vec3(0, 1, 0));
    EXPECT_EQ(cap->radius, 0.3f);
    EXPECT_EQ(cap->height, 1.5f);
    EXPECT_EQ(cap->direction, 2);
    EXPECT_EQ(cap->friction, 0.2f);
    EXPECT_EQ(cap->bounciness, 0.4f);
    // No step has run yet, so the body is in the simulation and linked to its collider as soon as
    // the template is built.
    EXPECT_TRUE(rb->simulated());
    EXPECT_EQ(cap->attachedRigidbody(), rb);
    log::SetQuiet(false);
}

}  // namespace

// Balls, boxes and capsules dropped onto each other and pushed about, their positions and
// rotations at every step hashed bit for bit and pinned as x86-64 computes them: the ARM64
// build runs this under qemu, so physics that computes otherwise there fails here, as Debian's
// arm64 Bullet does with its fused multiply-adds.
TEST_F(PhysicsTest, APileOfBodiesMovesInTheSameBitsOnEveryProcessor) {
    Make("Ground", {0, -0.5f, 0})->AddComponent<BoxCollider>()->size = {20, 1, 20};
    std::vector<SceneObject*> bodyObjects;
    std::vector<Rigidbody*> bodies;
    // Spheres for 0, 3 and 6, boxes for 1, 4 and 7, capsules for 2 and 5, stacked 1.1 apart and
    // slightly offset sideways so that they topple against each other.
    for (int i = 0; i < 8; ++i) {
        SceneObject* b = Make("Ball" + std::to_string(i),
                              {0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * i, 0.2f * (i % 2)});
        if (i % 3 == 0)
            b->AddComponent<SphereCollider>()->radius = 0.5f;
        else if (i % 3 == 1)
            b->AddComponent<BoxCollider>()->size = {0.8f, 0.6f, 1.0f};
        else
            b->AddComponent<CapsuleCollider>()->height = 1.4f;
        bodyObjects.push_back(b);
        bodies.push_back(Body(b));
    }
    uint64_t h = 0xcbf29ce484222325ull;
    for (int step = 0; step < 300; ++step) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // The push turns a little each step and is shifted by one radian from body to body.
            // The project's own sine and cosine are used because those of the standard library may
            // differ in the last bit between platforms.
            const float a = 0.05f * static_cast<float>(step) + static_cast<float>(i);
            bodies[i]->AddForce({3.0f * portable::Sin(a), 0.0f, 3.0f * portable::Cos(a)},
                                ForceMode::Acceleration);
        }
        Steps(1);
        for (SceneObject* b : bodyObjects) {
            const glm::vec3 p = b->transform().position();
            const glm::quat q = b->transform().rotation();
            // Position and rotation both go in at each step, so a difference is caught even if the
            // bodies later come to rest in the same place.
            for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) {
                // Works on the bits and not on the value, so even 0 and -0 count as different.
                // Taking the bytes by shifts, lowest first, keeps the digest independent of the
                // byte order in memory.
                const auto bits = std::bit_cast<uint32_t>(f);
                for (int k = 0; k < 4; ++k)
                    h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
            }
        }
    }
    // The digest depends on the bodies, their order, the forces and the number of steps, so
    // changing the setup above changes it too. On failure the message prints the new value in
    // hexadecimal.
    EXPECT_EQ(h, 0x4c72ce7fffb862c4u) << std::hex << "digest 0x" << h;
}

namespace {

// A removed collider's state is kept for the next one: nothing of the old one may stay.
TEST_F(PhysicsTest, AColliderAfterARemovedOneIsOnlyItself) {
    SceneObject* zone = Make("Zone", {0, 0, 0}, "Water");
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = {4, 1, 4};
    box->isTrigger = true;
    Steps(2);
    // Destruction is deferred, so a step runs before the next collider is made; by then the zone's
    // state has been given up.
    scene.Destroy(zone);
    Steps(1);
    // Created first after the removal, and far from the origin, so it is the likely one to inherit
    // anything the zone left over.
    SceneObject* post = Make("Post", {10, 0, 0});
    post->AddComponent<SphereCollider>()->radius = 0.5f;
    SceneObject* ball = Make("Ball", {0, 0, 0}, "Player");
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    Body(ball, false, false);
    Steps(3);
    EXPECT_THAT(Take(), IsEmpty()) << "nothing is left where the trigger was";
    // At 0.9 from the post, two spheres of radius 0.5 overlap. The events must be collisions: a
    // trigger flag kept from the zone would turn them into trigger events.
    ball->transform().SetPosition({10.9f, 0, 0});
    Steps(2);
    EXPECT_THAT(Take(), UnorderedElementsAre("Post:CollisionEnter:Ball:Player",
                                             "Ball:CollisionEnter:Post:Untagged"));
}

}  // namespace

// The broadphase's pair list is grown by stand-in pairs added and removed around the real
// ones: a world that keeps room mid-fight must go on exactly as one that does not.
TEST(PhysicsRoom, KeepingRoomWhilePairsTouchLeavesTheSimulationAsItWas) {
    log::SetQuiet(true);
    struct Outcome {
        std::vector<glm::vec3> positions;
        std::vector<std::string> events;
    };
    // Builds the same world from scratch for each run, so that the two outcomes can differ only by
    // the call to KeepRoom.
    auto run = [](bool keepRoom) {
        // Declared before the scene, so the event list outlives the components that write to it.
        Outcome out;
        Scene scene;
        SceneObject* floor = scene.CreateObject("Floor");
        floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
        SceneObject* zone = scene.CreateObject("Zone");
        zone->transform().SetPosition({0, 1, 0});
        auto* trigger = zone->AddComponent<BoxCollider>();
        trigger->size = {3, 1, 3};
        trigger->isTrigger = true;
        zone->AddComponent<ContactLog>(&out.events);
        std::vector<SceneObject*> balls;
        for (int i = 0; i < 40; ++i) {
            SceneObject* b = scene.CreateObject("Ball" + std::to_string(i));
            const float f = static_cast<float>(i);
            // Scattered by arithmetic instead of random numbers, so both runs start alike. Ball 3,
            // for example, gets x = 0.37 × 1 - 0.9 = -0.53 and y = 1.5 + 1.8 = 3.3.
            b->transform().SetPosition({0.37f * std::fmod(f * 7.0f, 5.0f) - 0.9f, 1.5f + 0.6f * f,
                                        0.29f * std::fmod(f * 3.0f, 7.0f) - 1.0f});
            b->AddComponent<SphereCollider>()->radius = 0.3f;
            b->AddComponent<Rigidbody>();
            b->AddComponent<ContactLog>(&out.events);
            balls.push_back(b);
        }
        testing_support::Frames(scene, 60, kStep);  // the pile has formed: pairs touch
        // Makes sure that the call below meets a pair list in use; with few touching pairs the
        // comparison would prove little.
        EXPECT_GT(PhysicsWorld::Of(scene).stats().touchingPairs, 20);
        if (keepRoom) PhysicsWorld::Of(scene).KeepRoom();
        // Two thirds of the run come after the call, so that a small disturbance has time to grow
        // into a visible difference.
        testing_support::Frames(scene, 120, kStep);
        for (SceneObject* b : balls)
            out.positions.push_back(b->transform().position());
        return out;
    };
    const Outcome plain = run(false);
    const Outcome kept = run(true);
    // The events must agree in order as well as in content, since game code reacts to them one
    // after another.
    EXPECT_EQ(kept.events, plain.events);
    ASSERT_EQ(kept.positions.size(), plain.positions.size());
    for (size_t i = 0; i < plain.positions.size(); ++i)
        EXPECT_EQ(kept.positions[i], plain.positions[i]) << "ball " << i;
    log::SetQuiet(false);
}
