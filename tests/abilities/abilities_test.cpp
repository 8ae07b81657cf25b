// The vehicle abilities on a hand-built fighter: the special button's lock, the walker's
// landing rule, the spinner's wind-up, dash and wall hit, the spider's switch, and the side
// rule of the ground-shatter volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "combat/ground_shatter.h"
#include "combat/weapon_abilities.h"
#include "fighters/character.h"
#include "fighters/collider_character.h"
#include "fighters/talent.h"
#include "fighters/vehicle.h"
#include "platform/anim/animator.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;

namespace {

// Builds one entry of a fighter's vehicle table. The second stat is the same 70 for every vehicle;
// the others are the caller's.
Vehicle Variant(VehicleType k, float move, float grav, float jump, engine::Animator* anim) {
    Vehicle v;
    v.vehicleType = k;
    v.vehicleStats = {move, 70, grav, jump};
    v.animator = anim;
    return v;
}

// Fixture with a ground slab and, after Build, one fighter on it. A test calls Build before it
// touches the fighter's pointers, then moves time on with Seconds or Until, since nothing advances
// unless the scene is given frames.
class AbilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        engine::log::SetQuiet(true);
        SceneObject* ground = scene.CreateObject("Ground");
        ground->tag = "Ground";
        // The slab is 1 high and centred at -0.5, which puts its top at y = 0; the ball of radius
        // 1 in a rig at y = 1 starts just resting on it.
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->size = {40, 1, 200};
    }
    // The quiet flag belongs to the whole process, so it is given back for the tests that run
    // next.
    void TearDown() override { engine::log::SetQuiet(false); }

    /// An enemy-style fighter riding `kind` (set up by its own Start, talent included), in
    /// place of the last one. The rig is turned so that the fighter drives along world +Z.
    /// Without `contacts` the ball reports no ground or wall contacts.
    void Build(VehicleType kind, Talent talent = Talent::Default, bool contacts = true) {
        // Removed at once rather than at the end of a frame, so that the old ball cannot touch the
        // new one when a test builds several fighters in a row.
        if (rig) scene.DestroyImmediate(rig);
        rig = scene.CreateObject("Rig");
        // Kept inactive until the references between the components are filled in, so that their
        // start-up code finds the finished fighter when the rig is switched on below.
        rig->SetActive(false);
        rig->transform().SetPosition({0, 1, 0});
        rig->transform().SetLocalEulerAngles({0, -90, 0});
        fighter = scene.CreateObject("Fighter", rig);
        SceneObject* model = scene.CreateObject("Model", fighter);
        anim = model->AddComponent<engine::Animator>();
        vs = fighter->AddComponent<VehicleScript>();
        // The figures expected in the tests derive from this table: the spinner's 40 is its plain
        // speed and acceleration, its 10 the plain gravity. The default vehicle has no animator.
        vs->vehicle = {Variant(VehicleType::Default, 26, 10, 8, nullptr),
                       Variant(VehicleType::Walker, 22, 16, 17, anim),
                       Variant(VehicleType::Spider, 24, 12, 8, anim),
                       Variant(VehicleType::Spinner, 40, 10, 8, anim)};
        ch = fighter->AddComponent<Character>();
        ch->availableTypes = {VehicleType::Default, VehicleType::Walker, VehicleType::Spider,
                              VehicleType::Spinner};
        ch->vehicleType = kind;
        weapons = fighter->AddComponent<WeaponAbilities>();
        SceneObject* body = scene.CreateObject("Body", fighter);
        weapons->body = body;
        const ArmType kinds[] = {ArmType::LeftArm, ArmType::RightArm, ArmType::OtherLeftArm,
                                 ArmType::OtherRightArm};
        for (ArmType k : kinds) {
            SceneObject* arm = scene.CreateObject("Arm", body);
            weapons->arms.push_back({k, arm, scene.CreateObject("Hand", arm), {}});
        }
        fighter->AddComponent<TalentScript>()->playerTalent = talent;
        SceneObject* ball = scene.CreateObject("Sphere", rig);
        body_ = ball->AddComponent<engine::Rigidbody>();
        body_->drag = 2;
        ball->AddComponent<engine::SphereCollider>()->radius = 1;
        if (contacts) {
            ColliderCharacter* cc = ball->AddComponent<ColliderCharacter>();
            cc->ID = ColliderCharacter::BODY_ID;
            cc->character = ch;
            cc->vehicleScript = vs;
        }
        ch->sphere = body_;
        rig->SetActive(true);
        // One frame lets the start-up code run, so callers get a fighter whose vehicle and talent
        // are already applied.
        scene.Frame(1.0 / 60);
    }
    // Rounds to the nearest whole frame: 0.01 s is 0.6 of a frame and runs one, 0.1 s runs six.
    void Seconds(double s) { testing_support::Frames(scene, static_cast<int>(s * 60 + 0.5)); }
    /// Frames until the game clock reaches `t` (seconds since `t0`).
    void Until(double t0, double t) {
        // The small tolerance stops accumulated rounding in the clock from costing an extra frame.
        // A time already passed returns at once, so successive targets have to increase.
        while (engine::Time::time() - t0 < t - 1e-6)
            scene.Frame(1.0 / 60);
    }

    // Owns all the objects; the pointers below refer to the fighter of the latest Build and are
    // stale for an earlier one.
    engine::Scene scene;
    SceneObject* rig = nullptr;
    SceneObject* fighter = nullptr;
    VehicleScript* vs = nullptr;
    Character* ch = nullptr;
    WeaponAbilities* weapons = nullptr;
    engine::Animator* anim = nullptr;
    // The rigid body of the rolling ball, not the "Body" object that carries the arms.
    engine::Rigidbody* body_ = nullptr;
};

// StartJump is called by hand here because nothing in this rig raises the take-off event. The
// second half relies on that same absence to show that the lock has no timeout.
TEST_F(AbilityTest, APressDuringAWalkerJumpIsIgnored) {
    Build(VehicleType::Walker);
    vs->SelectAbility();
    EXPECT_TRUE(vs->_isUsingAbility);
    EXPECT_FALSE(ch->canMove);  // crouching until the take-off
    vs->StartJump();
    EXPECT_TRUE(ch->canMove);
    vs->SelectAbility();  // in the air: a second crouch would stop the drive again
    EXPECT_TRUE(ch->canMove);
    EXPECT_TRUE(vs->_isJumping);
    // Until the take-off event the ability stays blocked, however long it takes.
    Build(VehicleType::Walker);
    vs->SelectAbility();
    Seconds(3);
    EXPECT_TRUE(vs->_isUsingAbility);
    EXPECT_FALSE(ch->canMove);
}

// Presses once in each phase of a running rush: wind-up, dash and cooling. Each must be dropped,
// not queued for later.
TEST_F(AbilityTest, APressDuringASpinnerRushIsIgnored) {
    Build(VehicleType::Spinner);
    const double t0 = engine::Time::time();
    vs->SelectAbility();
    Until(t0, 0.5);
    vs->SelectAbility();  // during the wind-up
    Until(t0, 1.2);
    // A dash multiplies the acceleration by 2.5, so 40 becomes 100; a second one on top would give
    // 250.
    EXPECT_FLOAT_EQ(ch->acceleration, 100.0f);  // one dash, not two stacked
    vs->SelectAbility();                        // during the dash
    Until(t0, 1.9);
    vs->SelectAbility();  // while cooling
    // Late enough to expose an accepted press: a rush begun at 1.9 s would wind up for about a
    // second and dash for 0.75 s, so it would still be dashing now.
    Until(t0, 3.5);
    // No second wind-up or dash came out of the ignored presses.
    EXPECT_FALSE(ch->isSpinnerRushing());
    EXPECT_FLOAT_EQ(ch->acceleration, 40.0f);
    EXPECT_FALSE(vs->_isUsingAbility);
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);
}

// The walker and the spinner hold the lock until their move is over. The spider acts within the
// press itself and leaves the lock open, and the default vehicle does nothing at all.
TEST_F(AbilityTest, OnlyTheThreeAbilityKindsTakeThePressAndOnlyTwoLockIt) {
    struct Case {
        VehicleType kind;
        bool locks;
        bool switchesArms;
    };
    const Case cases[] = {{VehicleType::Default, false, false},
                          {VehicleType::Walker, true, false},
                          {VehicleType::Spider, false, true},
                          {VehicleType::Spinner, true, false}};
    for (const Case& c : cases) {
        // A new fighter for each row, so that no lock or arm switch carries over from the row
        // before.
        Build(c.kind);
        vs->SelectAbility();
        EXPECT_EQ(vs->_isUsingAbility, c.locks) << static_cast<int>(c.kind);
        EXPECT_EQ(weapons->switchedToNewArms(), c.switchesArms) << static_cast<int>(c.kind);
    }
}

TEST_F(AbilityTest, TheSpiderSwitchesArmsAsOftenAsPressed) {
    Build(VehicleType::Spider);
    // Both arms are fetched before the first press, because currentLeftArm changes with each
    // switch and needs fixed objects to be compared with.
    SceneObject* first = weapons->GetArm(ArmType::LeftArm).arm.Alive();
    SceneObject* second = weapons->GetArm(ArmType::OtherLeftArm).arm.Alive();
    for (int i = 1; i <= 5; ++i) {
        vs->SelectAbility();  // same frame, no delay
        // Odd presses bring out the other pair and even ones return the first, so the fifth press
        // ends on the other pair.
        const bool other = i % 2 == 1;
        EXPECT_EQ(weapons->switchedToNewArms(), other) << "press " << i;
        EXPECT_EQ(weapons->currentLeftArm.Alive(), other ? second : first) << "press " << i;
    }
    EXPECT_FALSE(vs->_isUsingAbility);
}

// A landing is a change from no contact to contact that comes at least 0.2 s after take-off. In
// the second row the contact at 0.1 s is too early, and staying on the ground does not make it
// count later; the report at 0.6 s ends it and the one at 0.8 s lands, which is index 3. In the
// fourth row contact is never lost, so no report is a new one.
TEST_F(AbilityTest, LandingNeedsAFreshGroundContactAfterTheArmingDelay) {
    struct Report {
        double at;  // seconds after take-off
        bool ground;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        int landsAt;  // index of the report that lands, -1 for none
    };
    const Case cases[] = {
        {"lift-off, then a contact after 0.2 s", {{0.05, false}, {0.5, true}}, 1},
        {"a contact before 0.2 s waits for its end and a new one",
         {{0.05, false}, {0.1, true}, {0.6, false}, {0.8, true}},
         3},
        {"the lift-off itself never lands", {{0.3, false}, {0.5, true}}, 1},
        {"still touching the take-off ground", {{0.5, true}, {1.0, true}}, -1},
        {"airborne with no new contact", {{0.05, false}}, -1},
    };
    for (const Case& c : cases) {
        // The reports come from the table alone, not from the ball's real contacts.
        Build(VehicleType::Walker, Talent::Default, false);
        vs->SelectAbility();
        const double t0 = engine::Time::time();
        vs->StartJump();
        int landed = -1;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            Until(t0, c.reports[i].at);
            vs->IsOnGround(c.reports[i].ground);
            // Keeps the first report after which the jump is over; later reports must not
            // overwrite it.
            if (landed < 0 && !vs->_isJumping) landed = static_cast<int>(i);
        }
        // Runs past the last report, at 1.0 s, to show that a jump without a valid landing does
        // not end by itself.
        Until(t0, 1.5);
        EXPECT_EQ(landed, c.landsAt) << c.name;
        EXPECT_EQ(vs->_isUsingAbility, c.landsAt < 0) << c.name;
        if (c.landsAt >= 0) {
            EXPECT_FALSE(vs->_canTouchGround) << c.name;
            EXPECT_FALSE(anim->GetBool("Jump")) << c.name;
        }
    }
}

// Walks one boosted rush through its phases: wind-up for about 1 s, dash until about 1.75 s,
// cooling until about 2 s. The sample times sit just inside each phase, so a change to those
// lengths means moving them too.
TEST_F(AbilityTest, SpeedBoostThenSpinnerDashFigures) {
    Build(VehicleType::Spinner, Talent::SpeedBoost);
    EXPECT_FLOAT_EQ(ch->acceleration, 60.0f);  // 40 x 1.5
    EXPECT_FLOAT_EQ(anim->speed, 1.5f);
    const double t0 = engine::Time::time();
    vs->SelectAbility();
    Until(t0, 0.5);  // winding up
    EXPECT_FALSE(ch->canMove);
    EXPECT_FLOAT_EQ(anim->speed, 4.0f);
    EXPECT_FLOAT_EQ(ch->acceleration, 60.0f);
    Until(t0, 1.05);  // dashing
    EXPECT_TRUE(ch->canMove);
    EXPECT_TRUE(ch->isSpinnerRushing());
    // The dash multiplies the boosted figure, 60 x 2.5 = 150, not the plain 40.
    EXPECT_FLOAT_EQ(ch->acceleration, 150.0f);
    EXPECT_FLOAT_EQ(ch->speed, 150.0f);
    // Gravity drops from 10 to 4 for the length of the dash.
    EXPECT_FLOAT_EQ(ch->gravity, 4.0f);
    Until(t0, 1.8);  // cooling: plain figures, still driving forward
    EXPECT_FALSE(ch->isSpinnerRushing());
    // The end of the dash puts back the vehicle's own 40 and not the boosted 60, so the talent's
    // gain ends with the first rush.
    EXPECT_FLOAT_EQ(ch->acceleration, 40.0f);
    EXPECT_FLOAT_EQ(ch->speed, 40.0f);
    EXPECT_FLOAT_EQ(ch->gravity, 10.0f);
    EXPECT_TRUE(vs->_isUsingAbility);
    EXPECT_FLOAT_EQ(anim->speed, 4.0f);
    Until(t0, 2.05);  // ready
    EXPECT_FALSE(vs->_isUsingAbility);
    // Likewise the animator returns to 1, not to the boosted 1.5 it had before the press.
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);
}

TEST_F(AbilityTest, AWallHitEndsTheDashWithAKnockBack) {
    SceneObject* wall = scene.CreateObject("Wall");
    wall->tag = "ColliderWall";
    // The wall is 1 deep, so its near face is at z = 4.5 and a ball of radius 1 meets it with its
    // centre at 3.5. That is why the ball must still be short of 4 at the end.
    wall->transform().SetPosition({0, 1.5f, 5});
    wall->AddComponent<engine::BoxCollider>()->size = {20, 3, 1};
    Build(VehicleType::Spinner);
    // Not dashing: a wall contact is only a contact.
    ch->SpinnerRushCancel();
    EXPECT_NEAR(body_->velocity().z, 0.0f, 0.05f);
    const double t0 = engine::Time::time();
    vs->SelectAbility();
    Until(t0, 1.0);
    double hitAt = -1;
    float lowest = 0;
    // Stops at 1.7 s, before an undisturbed dash would run out, so an end of the rush seen in this
    // loop comes from the wall and not from the timer.
    while (engine::Time::time() - t0 < 1.7) {
        scene.Frame(1.0 / 60);
        if (hitAt < 0 && !ch->isSpinnerRushing()) hitAt = engine::Time::time() - t0;
        // Tracks the strongest backward speed frame by frame, because the knock-back fades quickly
        // under the ball's drag.
        lowest = std::min(lowest, body_->velocity().z);
    }
    // The dash reaches the wall well before its 0.75 s are over and stops there.
    ASSERT_GT(hitAt, 1.0);
    EXPECT_LT(hitAt, 1.6);
    EXPECT_LT(lowest, -20.0f);  // thrown back along -D (world -Z) by far more than a bounce
    EXPECT_LT(body_->transform().position().z, 4.0f);
    EXPECT_FLOAT_EQ(ch->acceleration, 40.0f);
    EXPECT_FLOAT_EQ(ch->gravity, 10.0f);
    // The dash's own end comes later and changes nothing more.
    Until(t0, 2.5);
    EXPECT_FLOAT_EQ(ch->acceleration, 40.0f);
    EXPECT_FALSE(vs->_isUsingAbility);
}

// Leaves Build unused: it needs only the scene, the ground and the clock helpers, with two bare
// weapon carriers in place of full fighters.
class ShatterTest : public AbilityTest {
  protected:
    /// A fighter's kinematic body volume carrying its weapons, parked far away.
    WeaponAbilities* Side(bool isPlayer) {
        SceneObject* f = scene.CreateObject(isPlayer ? "Player" : "Enemy");
        f->transform().SetPosition({0, 1, 60});
        WeaponAbilities* w = f->AddComponent<WeaponAbilities>();
        w->isPlayer = isPlayer;
        engine::Rigidbody* b = f->AddComponent<engine::Rigidbody>();
        // Kinematic and without gravity, the volume stays exactly where a test puts it, and as a
        // trigger it reports overlaps without pushing the other side away.
        b->isKinematic = true;
        b->useGravity = false;
        auto* s = f->AddComponent<engine::SphereCollider>();
        s->isTrigger = true;
        s->radius = 0.95f;
        return w;
    }
};

TEST_F(ShatterTest, OnlyTheOtherSideIsStunnedAndOnlyInTheFirstPartOfASecond) {
    struct Case {
        bool madeByPlayer;
        double enterAt;
        bool playerStunned, enemyStunned;
    };
    // The rows at 0.7 and 0.8 s enclose the moment the effect stops stunning. Rows with either
    // maker show that the rule follows the maker's side and is not fixed to the enemy.
    const Case cases[] = {{true, 0.1, false, true},
                          {false, 0.1, true, false},
                          {true, 0.7, false, true},
                          {true, 0.8, false, false},
                          {false, 1.2, false, false}};
    auto shatter = engine::AssetDb::Get().Load<engine::TemplateAsset>("Vfx/GroundShatter");
    ASSERT_TRUE(shatter);
    for (const Case& c : cases) {
        WeaponAbilities* player = Side(true);
        WeaponAbilities* enemy = Side(false);
        scene.Frame(1.0 / 60);
        SceneObject* fx = engine::Instantiate(*shatter, nullptr);
        ASSERT_NE(fx, nullptr);
        // The side is set before the effect's first frame, so it is known before any overlap can
        // be reported.
        fx->GetComponent<GroundShatter>()->SetPlayer(c.madeByPlayer);
        const double t0 = engine::Time::time();
        scene.Frame(1.0 / 60);
        EXPECT_TRUE(fx->GetComponent<GroundShatter>()->_enabled);
        Until(t0, c.enterAt);
        // Both sides enter in the same frame at mirrored places, so only the side rule can tell
        // them apart.
        player->transform().SetPosition({0.5f, 1, 0});
        enemy->transform().SetPosition({-0.5f, 1, 0});
        Seconds(0.1);
        EXPECT_EQ(player->isStunned(), c.playerStunned) << "at " << c.enterAt;
        EXPECT_EQ(enemy->isStunned(), c.enemyStunned) << "at " << c.enterAt;
        // Both carriers go after each row, since a stun left from one row would spoil the next.
        engine::Destroy(&player->object());
        engine::Destroy(&enemy->object());
        if (engine::Ref<SceneObject> alive(fx); alive) engine::Destroy(fx);
        Seconds(0.1);
    }
}

}  // namespace
