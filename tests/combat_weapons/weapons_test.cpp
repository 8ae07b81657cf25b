// The weapon inventory, attack motions, contact outcomes, interruptions and enemy timetables,
// on hand-built fighters holding the real weapon templates.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <vector>

#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "fighters/character.h"
#include "fighters/combat_controller.h"
#include "platform/assets/asset_db.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "services/novra_manager.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;
using Kind = WeaponScript::WeaponType;

namespace {

// Builds fighters in code and steps the scene at 60 frames a second. The weapon templates are the
// real ones, so the hit points and timings in the tests depend on the asset data.
class WeaponsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        engine::log::SetQuiet(true);
    }
    void TearDown() override { engine::log::SetQuiet(false); }

    /// A rider with four arms, a body and the starting weapons `left`, `right`.
    WeaponAbilities* Fighter(bool isPlayer, int left, int right, bool rider = true) {
        SceneObject* f = scene.CreateObject(isPlayer ? "Player" : "Enemy");
        // Inactive until the arms, body and weapon numbers are set, because the weapons are
        // created from them when the fighter wakes.
        f->SetActive(false);
        // Far apart: weapons of different fighters must not touch by accident.
        f->transform().SetPosition({50.0f * static_cast<float>(count++), 0, 0});
        if (rider) {
            Character* c = f->AddComponent<Character>();
            c->isPlayer = isPlayer;
            c->canMove = false;
            // Kept in order of creation, so characters.back() is the rider of the fighter made
            // last.
            characters.push_back(c);
        }
        WeaponAbilities* w = f->AddComponent<WeaponAbilities>();
        w->isPlayer = isPlayer;
        SceneObject* body = scene.CreateObject("Body", f);
        w->body = body;
        // The order fixes the hand numbers used throughout: 0 and 1 are the first left and right
        // hands, 2 and 3 the second pair.
        const ArmType kinds[] = {ArmType::LeftArm, ArmType::RightArm, ArmType::OtherLeftArm,
                                 ArmType::OtherRightArm};
        for (ArmType k : kinds) {
            SceneObject* arm = scene.CreateObject("Arm", body);
            SceneObject* hand = scene.CreateObject("Hand", arm);
            w->arms.push_back({k, arm, hand, {}});
        }
        // The second pair is left at 0 here; at the start it is filled from the first pair.
        w->weaponIndex = {left, right, 0, 0};
        f->SetActive(true);
        // One frame lets the start-up run, so the caller gets a fighter that already holds its
        // weapons.
        scene.Frame(1.0 / 60);
        return w;
    }
    // Adding 0.5 rounds to the nearest frame, so a product that falls just under a whole number
    // does not lose one: 0.4 s gives 24 frames and 1.95 s gives 117.
    void Seconds(double s) { testing_support::Frames(scene, static_cast<int>(s * 60 + 0.5)); }
    /// Gives the rider a ball, still and without gravity, so its step-backs show as velocity.
    engine::Rigidbody* Ball(WeaponAbilities* w) {
        // Needs a fighter built with a rider, since the ball is assigned to its Character.
        Character* c = w->object().GetComponent<Character>();
        SceneObject* o = scene.CreateObject("Ball", &w->object());
        auto* b = o->AddComponent<engine::Rigidbody>();
        b->useGravity = false;
        c->sphere = b;
        return b;
    }
    SceneObject* Hand(WeaponAbilities* w, int i) {
        return w->arms[static_cast<size_t>(i)].hand.Alive();
    }

    engine::Scene scene;
    std::vector<Character*> characters;
    int count = 0;
};

// The left and right numbers are copied to the second pair, so 2 and 6 give 2, 6, 2, 6. With an
// empty left hand the right weapon is not kept either: 0 and 3 leave all four hands empty.
TEST_F(WeaponsTest, StartingWeaponsFillBothPairsAndAnEmptyLeftEmptiesBoth) {
    WeaponAbilities* a = Fighter(false, 2, 6);
    EXPECT_EQ(a->WeaponIdIn(0), 2);
    EXPECT_EQ(a->WeaponIdIn(1), 6);
    EXPECT_EQ(a->WeaponIdIn(2), 2);
    EXPECT_EQ(a->WeaponIdIn(3), 6);
    ASSERT_NE(a->WeaponIn(0), nullptr);
    EXPECT_EQ(a->WeaponIn(0)->weaponType, Kind::Sword);
    EXPECT_EQ(a->WeaponIn(0)->object().parent(), Hand(a, 0));
    WeaponAbilities* b = Fighter(false, 0, 3);
    for (int h = 0; h < 4; ++h)
        EXPECT_EQ(b->WeaponIdIn(h), 0) << h;
}

// Collecting the weapon a hand already holds adds progress, and each level takes more pickups than
// the one before.
TEST_F(WeaponsTest, PickupsNeededPerLevelUpFollowTheGainAndTheLevel) {
    struct Case {
        bool multiplier;
        int pickups[4];  // level 1 to 2, 2 to 3, 3 to 4, 4 to 5
    };
    // The multiplier roughly halves the pickups, rounded up to whole ones: 4, 7, 10 and 14 become
    // 2, 4, 5 and 7.
    const Case cases[] = {{false, {4, 7, 10, 14}}, {true, {2, 4, 5, 7}}};
    for (const Case& c : cases) {
        WeaponAbilities* w = Fighter(true, 2, 0);
        if (c.multiplier) w->WeaponMultiplier();
        for (int level = 1; level <= 4; ++level) {
            int n = 0;
            // The limit of 50 turns a level that never rises into a failed count instead of an
            // endless loop.
            while (w->HandLevel(0) == level && n < 50) {
                w->CollectWeapon(0, Hand(w, 0), 2);
                ++n;
            }
            EXPECT_EQ(n, c.pickups[level - 1]) << "level " << level << " x2 " << c.multiplier;
            // Progress starts again from exactly 0 at each level; what a pickup adds beyond the
            // threshold is not carried over.
            EXPECT_EQ(w->HandProgress(0), 0.0f);
        }
    }
}

// The model's tier does not simply follow the level: level 2 shows the first upgrade, level 3 the
// second, and levels 4 and 5 go back to the first.
TEST_F(WeaponsTest, LevelThreeBringsTheSecondUpgradeAndLevelFourTheUpgradeAgain) {
    WeaponAbilities* w = Fighter(true, 5, 0);
    // Used only to reach the levels with fewer pickups; the tier at each level is what is checked.
    w->WeaponMultiplier();
    const int baseHp = w->WeaponIn(0)->HP;
    // Hit points grow by one per tier in the templates, which tells the tiers apart.
    const int expectedTierBonus[] = {1, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        const int level = w->HandLevel(0);
        while (w->HandLevel(0) == level)
            w->CollectWeapon(0, Hand(w, 0), 5);
        // The upgraded model replaces the old one over a short time, so the hand is examined 0.4 s
        // later, when a single child must be left.
        Seconds(0.4);
        ASSERT_NE(w->WeaponIn(0), nullptr);
        EXPECT_EQ(w->WeaponIn(0)->HP, baseHp + expectedTierBonus[i]) << "level " << level + 1;
        EXPECT_EQ(w->WeaponIn(0)->ID, 5);
        EXPECT_EQ(Hand(w, 0)->children().size(), 1u) << "the old model is gone";
    }
}

TEST_F(WeaponsTest, ReplacingResetsTheHandAndOnlyThePlayerUpgrades) {
    WeaponAbilities* w = Fighter(true, 2, 0);
    for (int i = 0; i < 4; ++i)
        w->CollectWeapon(0, Hand(w, 0), 2);
    // The four pickups before this bring level 2. This fifth one leaves some progress on the hand,
    // so that the reset below has something to clear.
    w->CollectWeapon(0, Hand(w, 0), 2);
    Seconds(0.4);
    ASSERT_EQ(w->HandLevel(0), 2);
    ASSERT_GT(w->HandProgress(0), 0.0f);
    const int normalSpearHp = 10;
    WeaponScript* old = w->WeaponIn(0);
    // Another weapon number means a replacement: level and progress start over and the new model
    // is the normal tier, without the upgrade the sword had.
    w->CollectWeapon(0, Hand(w, 0), 3);
    EXPECT_EQ(w->HandLevel(0), 1);
    EXPECT_EQ(w->HandProgress(0), 0.0f);
    EXPECT_EQ(w->WeaponIn(0)->HP, normalSpearHp);
    EXPECT_NE(old->object().parent(), Hand(w, 0)) << "discarded out of the hand";

    // For an enemy six pickups, more than the four a player needs for level 2, change nothing:
    // same model, level 1, no progress.
    WeaponAbilities* e = Fighter(false, 2, 0);
    WeaponScript* before = e->WeaponIn(0);
    for (int i = 0; i < 6; ++i)
        e->CollectWeapon(0, Hand(e, 0), 2);
    Seconds(0.4);
    EXPECT_EQ(e->WeaponIn(0), before);
    EXPECT_EQ(e->HandLevel(0), 1);
    EXPECT_EQ(e->HandProgress(0), 0.0f);
}

TEST_F(WeaponsTest, ABrokenWeaponCountsAsAbsentButKeepsItsNumber) {
    WeaponAbilities* w = Fighter(true, 1, 2);
    // Two pickups stay below the four that level 2 takes, so the hand has progress but still its
    // normal model.
    for (int i = 0; i < 2; ++i)
        w->CollectWeapon(0, Hand(w, 0), 1);
    const float progress = w->HandProgress(0);
    WeaponScript* shield = w->WeaponIn(0);
    // Identity is tested before the hit points are read, so the loop ends as soon as the hand no
    // longer holds this shield.
    while (w->WeaponIn(0) == shield && shield->HP > 0)
        shield->LoseHealth();
    Seconds(1.0 / 60);
    EXPECT_EQ(w->WeaponIn(0), nullptr);
    // The number outlives the model. It lets the hand still be treated as holding a shield, and
    // lets the next pickup of the same number restore it.
    EXPECT_EQ(w->WeaponIdIn(0), 1);
    EXPECT_EQ(w->weaponIndex[0], 1);
    // With the model gone, an equal number does not count as an upgrade pickup: it builds a new
    // one and leaves the progress as it was.
    w->CollectWeapon(0, Hand(w, 0), 1);
    ASSERT_NE(w->WeaponIn(0), nullptr);
    EXPECT_EQ(w->WeaponIn(0)->HP, 3) << "a fresh normal model";
    EXPECT_EQ(w->HandProgress(0), progress) << "nothing discarded, progress kept";
}

TEST_F(WeaponsTest, AMissingTemplateLeavesTheHandEmptyAndNamesThePath) {
    engine::log::SetCapture(true);
    WeaponAbilities* w = Fighter(true, 2, 0);
    w->CollectWeapon(1, Hand(w, 1), 42);
    auto lines = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    bool named = false;
    // The path is searched for in all captured lines, because other messages may be logged between
    // the two capture calls.
    for (const auto& l : lines)
        named |= l.find("Weapons/Weapon42") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(w->WeaponIn(1), nullptr);
    // A failed load must not leave 42 behind, or the hand would look like one whose weapon broke.
    EXPECT_EQ(w->weaponIndex[1], 0);
    w->SelectAttack(false);  // an empty hand: a full reset, no crash
    EXPECT_FALSE(w->isAttacking());
}

// Kinds 1 and 6 are shields. An unarmed fighter gets a sword on the left, a lone shield gets a
// sword in the other hand, and of two equal shields the left becomes a sword. Two different
// shields stay as they are.
TEST_F(WeaponsTest, PreFightRulesNeverLeaveTheFighterUnarmed) {
    struct Case {
        int l, r, expectL, expectR;
    };
    const Case cases[] = {{0, 0, 2, 0}, {1, 1, 2, 1}, {6, 6, 2, 6}, {1, 0, 1, 2},
                          {6, 0, 6, 2}, {1, 6, 1, 6}, {3, 4, 3, 4}, {2, 1, 2, 1}};
    for (const Case& c : cases) {
        WeaponAbilities* w = Fighter(true, c.l, 0);
        // The right weapon is collected after the start and not passed to Fighter. The one case
        // with an empty left hand has nothing on the right to collect, so it skips this.
        if (c.l != 0) w->CollectWeapon(1, Hand(w, 1), c.r);
        w->BackupWeapon();
        w->RemoveDoubleShield();
        EXPECT_EQ(w->WeaponIdIn(0), c.expectL) << c.l << "," << c.r;
        EXPECT_EQ(w->WeaponIdIn(1), c.expectR) << c.l << "," << c.r;
    }
}

// Measures when the weapon's window opens and when the attack lock clears, for each kind at some
// speed factors.
TEST_F(WeaponsTest, EachMotionOpensItsWindowAndReturnsOnTime) {
    struct Case {
        int kind;
        float m;
        double opens;    // seconds after the request
        double returns;  // attack lock cleared
    };
    // The factor stretches time, so 2 is slower: the sword's 0.5 and 1.5 s become 1.0 and 3.0.
    // Kind 5 differs, as its window moves to 1.0 s but its return stays at 1.5 s. Shields, 1 and
    // 6, open at once.
    const Case cases[] = {{2, 1.0f, 0.5, 1.5}, {2, 0.5f, 0.25, 0.75}, {2, 2.0f, 1.0, 3.0},
                          {3, 1.0f, 0.7, 2.0}, {5, 1.0f, 0.5, 1.5},   {5, 2.0f, 1.0, 1.5},
                          {4, 1.0f, 0.6, 2.6}, {1, 1.0f, 0.0, 1.0},   {6, 0.5f, 0.0, 0.5}};
    for (const Case& c : cases) {
        WeaponAbilities* w = Fighter(true, c.kind, c.kind);
        w->MultiplyAttackSpeed(c.m);
        Seconds(0.5);
        // False asks for the right hand, which is why the weapon in hand 1 is watched.
        w->SelectAttack(false);
        WeaponScript* weapon = w->WeaponIn(1);
        const double t0 = engine::Time::time();
        double opened = -1, returned = -1;
        // The limit is 300 frames or 5 s, well past the longest return of 3 s. If an event never
        // comes, its time stays -1 and the comparison fails.
        for (int f = 0; f < 300 && returned < 0; ++f) {
            // Read before the frame is stepped, so a shield that opens within the request itself
            // is seen at 0.
            if (opened < 0 && weapon->activated) opened = engine::Time::time() - t0;
            if (!w->isAttacking()) returned = engine::Time::time() - t0;
            if (returned < 0) scene.Frame(1.0 / 60);
        }
        // The tolerance of 0.04 s is a little over two frames, as events are noticed on frame
        // boundaries.
        EXPECT_NEAR(opened, c.opens, 0.04) << "kind " << c.kind << " m " << c.m;
        EXPECT_NEAR(returned, c.returns, 0.04) << "kind " << c.kind << " m " << c.m;
        EXPECT_FALSE(weapon->activated);
        w->SelectAttack(false);
        EXPECT_TRUE(w->isAttacking()) << "free again at once";
        w->SelectAttack(true);  // dropped, not queued
        // Longer than the slowest swing of 3 s, so the second attack has ended before the next
        // fighter is made.
        Seconds(3.5);
        EXPECT_FALSE(w->isAttacking());
    }
}

// At factor 2 the return begins at 1.5 s while the slower swing is still under way. Both turn the
// body, and the return has to win.
TEST_F(WeaponsTest, TheDrillersFixedReturnTakesOverItsSlowSwing) {
    WeaponAbilities* w = Fighter(true, 5, 5);
    w->MultiplyAttackSpeed(2.0f);
    w->SelectAttack(false);
    Seconds(1.5);
    EXPECT_FALSE(w->isAttacking());
    Seconds(1.2);  // past the slow swing's end: the return's rest pose decides
    glm::vec3 body = w->body->transform().localEulerAngles();
    // Sines are compared because an angle near rest may read as 0 or as 360 degrees, and both give
    // a sine near 0.
    EXPECT_NEAR(glm::length(glm::sin(glm::radians(body))), 0.0f, 0.02f);
}

// Each row sets the two windows by hand, sends the contact to both sides and compares step-backs,
// hit points, windows and sounds.
TEST_F(WeaponsTest, WeaponContactOutcomesFollowTheMatrix) {
    // The sound service plays the collision sound; the step-backs show on the balls.
    engine::audio::Init({.headless = true});
    ASSERT_TRUE(orlune::NovraBootstrapper::ExecuteNovraManager());
    Seconds(1.0 / 60);
    constexpr int kBossShield = static_cast<int>(Kind::BossShield);
    struct Case {
        int p, e;
        bool pOpen, eOpen;
        float eBack, pBack;  // step-back forces, 0 for none
        int pHpLoss, eHpLoss;
        bool pClosed, sound;
    };
    // Forces depend on who is blocked: in a clash both are pushed by 15, a raised shield pushes
    // only the striker, and the boss shield does so with 30. Hit points are lost by shields alone.
    const Case cases[] = {
        {2, 3, false, true, 0, 0, 0, 0, false, false},           // P closed: nothing
        {2, 3, true, false, 0, 0, 0, 0, false, false},           // striking vs closed striking
        {2, 3, true, true, 15, 15, 0, 0, true, true},            // clash
        {1, 2, true, true, 15, 0, 0, 0, true, true},             // shield takes the blow
        {6, 4, true, false, 0, 0, 0, 0, false, false},           // shield vs closed striking
        {2, 1, true, false, 0, 0, 0, 0, false, true},            // lowered shield: sound only
        {2, 6, true, true, 0, 15, 0, 1, true, true},             // raised shield loses a hit point
        {2, kBossShield, true, true, 0, 30, 0, 1, true, true},   // the boss shield pushes harder
        {2, kBossShield, true, false, 0, 0, 0, 0, false, true},  // lowered: sound only
        {1, 6, true, false, 0, 0, 0, 0, false, true},  // shield vs lowered shield: sound only
        {6, 1, true, true, 15, 15, 1, 1, true, true},  // shield against shield
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.p << " vs " << c.e << " " << c.pOpen << c.eOpen);
        WeaponAbilities* pw = Fighter(true, c.p, 0);
        // A boss shield is a simple shield's template with the boss's kind.
        WeaponAbilities* ew = Fighter(false, c.e == kBossShield ? 1 : c.e, 0);
        WeaponScript* p = pw->WeaponIn(0);
        WeaponScript* e = ew->WeaponIn(0);
        // Changed after the fighter is built, so the model and hit points are those of the simple
        // shield and just the kind differs.
        if (c.e == kBossShield) e->weaponType = Kind::BossShield;
        engine::Rigidbody* pBall = Ball(pw);
        engine::Rigidbody* eBall = Ball(ew);
        const int pHp = p->HP, eHp = e->HP;
        // The windows are set directly, so the outcome depends on the row and not on the timing of
        // a swing.
        p->activated = c.pOpen;
        e->activated = c.eOpen;
        // Empties the log, so that the count below holds just the sounds of this contact.
        engine::audio::TakePlayLog();
        // The enemy's side ignores the contact; only the player's weapon resolves it.
        e->OnTriggerEnter(engine::Contact{{}, &p->object(), "", {}});
        EXPECT_TRUE(pw->canReset() && ew->canReset());
        p->OnTriggerEnter(engine::Contact{{}, &e->object(), "", {}});
        // The ball starts at rest and has no gravity, so its speed right after the contact equals
        // the step-back force.
        EXPECT_NEAR(glm::length(eBall->velocity()), c.eBack, 1e-3f);
        EXPECT_NEAR(glm::length(pBall->velocity()), c.pBack, 1e-3f);
        // While a step-back runs canReset is false, so it tells which of the two sides was pushed.
        EXPECT_EQ(!ew->canReset(), c.eBack > 0);
        EXPECT_EQ(!pw->canReset(), c.pBack > 0);
        EXPECT_EQ(pHp - p->HP, c.pHpLoss);
        EXPECT_EQ(eHp - e->HP, c.eHpLoss);
        EXPECT_EQ(p->activated, c.pOpen && !c.pClosed);
        int collisions = 0;
        for (const auto& r : engine::audio::TakePlayLog())
            collisions += r.clip == "Sounds/Effects/Wea_Co_Collision";
        EXPECT_EQ(collisions, c.sound ? 1 : 0);
        // A step-back lasts 2 s, so it has ended by the time the next row starts.
        Seconds(2.1);
    }
    engine::audio::Shutdown();
}

TEST_F(WeaponsTest, ShieldsBreakAfterTheirHitPointsAndStrikersNeverWear) {
    WeaponAbilities* pw = Fighter(true, 2, 0);
    WeaponAbilities* ew = Fighter(false, 1, 0);
    WeaponScript* sword = pw->WeaponIn(0);
    const int swordHp = sword->HP;
    int blows = 0;
    while (ew->WeaponIn(0) && blows < 20) {
        // A blow closes the sword's window, so both windows are opened again before each one.
        sword->activated = true;
        ew->WeaponIn(0)->activated = true;
        sword->CheckOtherWeapon(ew->WeaponIn(0));
        ++blows;
        // The frame lets a broken shield disappear, so that WeaponIn returns null and the loop
        // ends after the third blow.
        Seconds(1.0 / 60);
    }
    EXPECT_EQ(blows, 3);
    EXPECT_EQ(sword->HP, swordHp);
    EXPECT_EQ(ew->WeaponIdIn(0), 1);
}

// A stun lasts 4 s from the first call. A second one at 2 s is dropped, so the fighter is free at
// 4.05 s and not held until 6 s. Attacks asked for in between are refused.
TEST_F(WeaponsTest, AStunNeitherStacksNorExtends) {
    WeaponAbilities* w = Fighter(false, 2, 2);
    w->Stunned();
    EXPECT_TRUE(w->isStunned());
    Seconds(2.0);
    w->Stunned();  // ignored: the first stun still ends at 4 s
    w->SelectAttack(true);
    EXPECT_FALSE(w->isAttacking());
    Seconds(2.05);
    EXPECT_FALSE(w->isStunned());
    // Now at 6.15 s, past the moment a second stun would have ended, the fighter must still be
    // free and able to attack.
    Seconds(2.1);
    EXPECT_FALSE(w->isStunned());
    w->SelectAttack(true);
    EXPECT_TRUE(w->isAttacking());
}

// Stun and step-back run on separate timers, 4 s and 2 s, and the end of either resets the whole
// fighter. With the step-back at 1 s the resets come at 3 s and 4 s.
TEST_F(WeaponsTest, AStepBackDuringAStunEndsItEarly) {
    WeaponAbilities* w = Fighter(false, 2, 2);
    w->Stunned();
    Seconds(1.0);
    w->StepBack(15.0f);
    EXPECT_TRUE(w->isStunned()) << "a step-back leaves the stun flag alone";
    Seconds(1.95);
    EXPECT_TRUE(w->isStunned());
    Seconds(0.1);  // 3 s: the step-back's end resets everything
    EXPECT_FALSE(w->isStunned());
    EXPECT_TRUE(w->canReset());
    // This attack begins at about 3.05 s and would return at about 4.55 s, so its end at 4.05 s
    // can only come from the stun's timer.
    w->SelectAttack(false);
    EXPECT_TRUE(w->isAttacking());
    Seconds(1.0);  // 4 s: the stun's own end resets again, ending that attack
    EXPECT_FALSE(w->isAttacking());
}

TEST_F(WeaponsTest, AnInterruptedAttackDoesNotReturnOnItsOwn) {
    WeaponAbilities* w = Fighter(false, 2, 2);
    w->SelectAttack(true);
    // The sword's window opens at 0.5 s, so at 0.6 s the blow is interrupted while it is live.
    Seconds(0.6);
    ASSERT_TRUE(w->WeaponIn(0)->activated);
    w->StepBack(15.0f);
    EXPECT_FALSE(w->WeaponIn(0)->activated);
    Seconds(1.0);  // the swing's own return at 1.5 s does nothing
    EXPECT_TRUE(w->isAttacking());
    // The lock is held by the step-back from 0.6 s and clears when that ends at 2.6 s.
    Seconds(1.0);
    EXPECT_FALSE(w->isAttacking());
}

TEST_F(WeaponsTest, ArmsGoUpAboutTheirOwnXAxisFromWhereTheyStand) {
    WeaponAbilities* w = Fighter(false, 3, 3);
    SceneObject* l = w->currentLeftArm.Alive();
    SceneObject* r = w->currentRightArm.Alive();
    l->transform().SetLocalEulerAngles({0, 50, 80});  // as in a spear swing
    r->transform().SetLocalEulerAngles({0, -50, -80});
    const glm::quat l0 = l->transform().localRotation(), r0 = r->transform().localRotation();
    w->StepBack(15.0f);
    Seconds(0.5);
    // Multiplying on the right turns about the arm's own x axis as it stands; on the left it would
    // turn about the parent's. The left arm goes 60 degrees one way and the right arm 60 the
    // other.
    const glm::quat lWant = l0 * glm::angleAxis(glm::radians(60.0f), glm::vec3(1, 0, 0));
    const glm::quat rWant = r0 * glm::angleAxis(glm::radians(-60.0f), glm::vec3(1, 0, 0));
    EXPECT_GT(std::abs(glm::dot(l->transform().localRotation(), lWant)), 0.9999f);
    EXPECT_GT(std::abs(glm::dot(r->transform().localRotation(), rWant)), 0.9999f);
}

TEST_F(WeaponsTest, AHandWhoseWeaponBrokePlaysItsKindsMotion) {
    WeaponAbilities* w = Fighter(false, 2, 2);
    // Destroyed directly and without losing hit points: the hand has no weapon but keeps its
    // number, and that number selects the motion.
    engine::Destroy(&w->WeaponIn(0)->object());
    Seconds(1.0 / 60);
    ASSERT_EQ(w->WeaponIn(0), nullptr);
    ASSERT_EQ(w->WeaponIdIn(0), 2);
    w->SelectAttack(true);
    Seconds(1.3);
    EXPECT_TRUE(w->isAttacking()) << "the sword's return comes at 1.5 s";
    EXPECT_GT(std::abs(w->body->transform().localEulerAngles().y), 10.0f) << "the body swung";
    Seconds(0.3);
    EXPECT_FALSE(w->isAttacking());
}

// Runs each difficulty's pattern and compares the start time and side of its attacks with the
// table, where true means the left hand.
TEST_F(WeaponsTest, EnemyTimetablesAttackAtTheirTimes) {
    struct Case {
        Difficulty d;
        std::vector<std::pair<double, bool>> attacks;  // time, left
    };
    const Case cases[] = {
        {Difficulty::Easy, {{2, true}, {6, false}, {10, true}}},
        {Difficulty::Hard, {{2, true}, {5, false}, {9, true}, {12, false}}},
        {Difficulty::VeryHard, {{2, true}, {4, false}, {7, false}, {9, true}, {13, true}}},
    };
    for (const Case& c : cases) {
        WeaponAbilities* w = Fighter(false, 2, 2);
        Character* enemy = characters.back();
        enemy->difficulty = c.d;
        WeaponScript* left = w->WeaponIn(0);
        WeaponScript* right = w->WeaponIn(1);
        const double t0 = engine::Time::time();
        enemy->StartEnemyPattern();
        EXPECT_TRUE(enemy->patternRunning());
        std::vector<std::pair<double, bool>> seen;
        bool was = false;
        bool side = false;
        // Runs 1 s past the last listed attack, which leaves time for its window to open at 0.5 s
        // and show the side.
        while (engine::Time::time() - t0 < c.attacks.back().first + 1.0) {
            scene.Frame(1.0 / 60);
            const bool now = w->isAttacking();
            // An attack is recorded when the lock goes from clear to set. This needs a gap between
            // attacks: the closest starts are 2 s apart and a sword swing takes 1.5 s. The side is
            // a placeholder until the window opens.
            if (now && !was) seen.push_back({engine::Time::time() - t0, false});
            // The side shows when the swing opens that hand's window.
            if (!seen.empty() && !side && (left->activated || right->activated)) {
                seen.back().second = left->activated;
                side = true;
            }
            // Cleared after the check above. On the frame an attack starts no window is open yet,
            // so nothing of the new attack is missed.
            if (now && !was) side = false;
            was = now;
        }
        ASSERT_EQ(seen.size(), c.attacks.size()) << static_cast<int>(c.d);
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].first, c.attacks[i].first, 0.05)
                << static_cast<int>(c.d) << " #" << i;
            EXPECT_EQ(seen[i].second, c.attacks[i].second) << static_cast<int>(c.d) << " #" << i;
        }
        // Stops the pattern so that this enemy does not go on attacking while the next case is
        // timed.
        enemy->CancelEnemyPattern();
        EXPECT_FALSE(enemy->patternRunning());
    }
}

TEST_F(WeaponsTest, AnEnemyWithoutDifficultyIdlesAndAPlayerHasNoScript) {
    WeaponAbilities* w = Fighter(false, 2, 2);
    characters.back()->StartEnemyPattern();
    // Ten seconds pass the first attack of every timetable above, which comes at 2 s, so a pattern
    // running by mistake would show.
    Seconds(10);
    EXPECT_FALSE(w->isAttacking());
    Fighter(true, 2, 2);
    characters.back()->StartEnemyPattern();
    EXPECT_FALSE(characters.back()->patternRunning());
}

}  // namespace

namespace {

// D presses the left attack and F the right. A press while an attack runs is lost, and the special
// button follows the vehicle type.
TEST_F(WeaponsTest, ConsoleKeysPressTheAttackButtonsOfThePlayer) {
    WeaponAbilities* w = Fighter(true, 2, 3);
    SceneObject* console = scene.CreateObject("Console");
    auto* cc = console->AddComponent<CombatController>();
    SceneObject* left = scene.CreateObject("Left", console);
    SceneObject* special = scene.CreateObject("Special", console);
    cc->leftButton = left;
    cc->additionnalButton = special;
    cc->playerCharacter = characters.back();
    // The key is queued and takes effect in the frame that follows, so a step is needed before the
    // result can be read.
    engine::Input::QueueKey(engine::Key::D, true);
    scene.Frame(1.0 / 60);
    EXPECT_TRUE(w->isAttacking());
    EXPECT_NEAR(left->transform().localPosition().y, 0.47f, 0.1f) << "pressed look";
    Seconds(0.5);
    ASSERT_FALSE(w->WeaponIn(1)->activated);
    engine::Input::QueueKey(engine::Key::D, false);
    engine::Input::QueueKey(engine::Key::F, true);
    scene.Frame(1.0 / 60);
    // The spear's window would open 0.7 s after an accepted press, so 0.8 s is enough to notice
    // one. The left sword swing, 1.5 s long, is still running.
    Seconds(0.8);
    EXPECT_FALSE(w->WeaponIn(1)->activated) << "the right press came while the left attack ran";
    engine::Input::QueueKey(engine::Key::F, false);
    characters.back()->vehicleType = VehicleType::Drone;
    // The button is updated by this call, so it has to be made again after each change of
    // vehicleType: hidden for the drone, shown for the spider.
    cc->SpawnController();
    EXPECT_FALSE(special->activeSelf());
    characters.back()->vehicleType = VehicleType::Spider;
    cc->SpawnController();
    EXPECT_TRUE(special->activeSelf());
}

}  // namespace
