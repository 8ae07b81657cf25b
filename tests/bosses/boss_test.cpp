// Boss set-up, part loss, stances and timetables on hand-built bosses holding the real weapon
// and balloon templates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "combat/boss.h"
#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "fighters/balloons.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;

namespace {

// Tests the boss on its own in a bare scene, without the game around it. Part builds one body part
// and MakeBoss joins parts, weapons and boss under an inactive root, which it switches on once the
// fields are filled. The tests then pop balloons or run frames of 1/60 s and look at the part
// list, the weapons in hand and the stances. The engine's clock is not reset between bosses, so
// timed tests measure from a start time of their own. Objects asked to be destroyed go at the end
// of a frame, which is why a frame follows each Destroy.
class BossTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before any boss is made, since Part loads the balloon template from this
        // root.
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        engine::log::SetQuiet(true);
    }
    void TearDown() override { engine::log::SetQuiet(false); }

    /// One body part with two arms and `balloons` balloons, at height `y` under `parent`.
    BossPart* Part(SceneObject* parent, int id, float y, std::vector<int> weapons,
                   int balloons = 1) {
        // The parent is inactive while this runs, so the fields below can be filled one after
        // another before the part comes to life.
        SceneObject* o = scene.CreateObject("Part" + std::to_string(id), parent);
        o->transform().SetLocalPosition({0, y, 0});
        BossPart* p = o->AddComponent<BossPart>();
        // The number stays with the part when the list closes up, so tests can tell which parts
        // are left.
        p->totemID = id;
        SceneObject* body = scene.CreateObject("Body", o);
        p->commonBody = body;
        SceneObject* armParent = scene.CreateObject("ArmParent", body);
        p->armParent = armParent;
        // A sibling of the arm parent, so the shield and the arms turn separately.
        p->rotationBody = scene.CreateObject("ShieldTurn", body);
        SceneObject* l = scene.CreateObject("ArmL", armParent);
        SceneObject* r = scene.CreateObject("ArmR", armParent);
        p->leftArm = l;
        p->rightArm = r;
        p->leftHand = scene.CreateObject("Hand", l);
        p->rightHand = scene.CreateObject("Hand", r);
        // First the left hand's weapon, then the right's: {2, 3} gives weapon 2 on the left and 3
        // on the right.
        p->weaponsToSpawn = std::move(weapons);
        SceneObject* b = scene.CreateObject("Balloons", o);
        BalloonManager* m = b->AddComponent<BalloonManager>();
        m->balloonTemplate = engine::AssetDb::Get().Load<engine::TemplateAsset>("Balloons/Balloon");
        // Zero is allowed here and makes a part that cannot be beaten, as one of the tests needs.
        m->initBalloonCount = balloons;
        m->oneBalloonPos = {{0, 0, 0}};
        m->twoBalloonPos = {{0, 0, 1}, {0, 0, -1}};
        p->partBalloonManager = m;
        return p;
    }

    /// A boss of `type` with `parts` totem parts (each with `weapons`, a sword and a spear by
    /// default) or a single part with two swords; set up by one frame when `start`.
    Boss* MakeBoss(Boss::BossType type, Difficulty d, int parts = 7, bool start = true,
                   int firstBalloons = 1, std::vector<int> weapons = {2, 3}) {
        SceneObject* root = scene.CreateObject("Boss");
        // Kept inactive until the fields are filled: the boss checks itself when the root is
        // switched on, and would otherwise find no kind and no parts.
        root->SetActive(false);
        Boss* b = root->AddComponent<Boss>();
        WeaponAbilities* w = root->AddComponent<WeaponAbilities>();
        b->weaponAbilities = w;
        b->bossType = type;
        b->difficulty = d;
        SceneObject* totem = scene.CreateObject("Totem", root);
        SceneObject* single = scene.CreateObject("Single", root);
        // Both bodies start switched off; the totem test checks that the boss turns its own one
        // on.
        totem->SetActive(false);
        single->SetActive(false);
        b->totemObject = totem;
        // One object stands in for both single-part kinds, and the same part is given to both
        // below. `type` decides which of them the boss uses.
        b->shieldObject = single;
        b->spikesObject = single;
        if (type == Boss::BossType::Totem) {
            // Part i sits i steps up, and the first alone gets `firstBalloons`. With `parts` 0 the
            // list stays empty, which the unbeatable-boss test relies on.
            for (int i = 0; i < parts; ++i)
                b->totemBossPartsList.push_back(Part(totem, i,
                                                     Boss::TOTEM_STEP * static_cast<float>(i),
                                                     weapons, i == 0 ? firstBalloons : 1));
        } else {
            // Kinds other than the totem have this one part with two swords, whatever `parts` and
            // `weapons` say.
            BossPart* p = Part(single, 0, 0, {2, 2}, firstBalloons);
            // A child of the turning body, so the shield swings round with it when the stance
            // changes.
            SceneObject* s = scene.CreateObject("Shield", p->rotationBody.Alive());
            WeaponScript* shield = s->AddComponent<WeaponScript>();
            shield->weaponType = WeaponScript::WeaponType::BossShield;
            shield->ID = 10;
            shield->HP = 50;
            shield->activated = true;
            p->bossShieldWeapon = shield;
            b->shieldBossPart = p;
            b->spikesBossPart = p;
        }
        root->SetActive(true);
        // Tests that look at what happens on switching the root on pass `start` as false and run
        // the frame themselves.
        if (start) scene.Frame(1.0 / 60);
        return b;
    }

    // Adding 0.5 rounds to the nearest frame, so a product that lands just under 36 for 0.6 s
    // still gives 36 frames.
    void Seconds(double s) { testing_support::Frames(scene, static_cast<int>(s * 60 + 0.5)); }
    static float Height(BossPart* p) { return p->transform().localPosition().y; }
    // Null when the manager is gone or has no balloons left, which is what ends the loop in
    // PopAll.
    static BalloonScript* FirstBalloon(BossPart* p) {
        BalloonManager* m = p->partBalloonManager.Alive();
        return m && !m->balloonList.empty() ? m->balloonList.front().Alive() : nullptr;
    }
    /// Breaks every balloon of `p` through its manager, as a weapon contact does.
    static void PopAll(BossPart* p) {
        // The front balloon is fetched again each time because breaking one changes the list. The
        // part itself stays until the frame ends, so `p` can still be used after its last balloon.
        while (BalloonScript* b = FirstBalloon(p))
            p->partBalloonManager->BreakBalloon(b);
    }

    engine::Scene scene;
};

// Gives each difficulty seven parts and checks how many the boss keeps, and that its current part,
// balloons and weapons all belong to the bottom one.
TEST_F(BossTest, TotemHeightFollowsTheDifficulty) {
    struct Case {
        Difficulty d;
        size_t kept;
    };
    // Default and VeryHard have no height of their own and keep a single part.
    const Case cases[] = {{Difficulty::Easy, 3},
                          {Difficulty::Normal, 5},
                          {Difficulty::Hard, 7},
                          {Difficulty::Default, 1},
                          {Difficulty::VeryHard, 1}};
    for (const Case& c : cases) {
        Boss* b = MakeBoss(Boss::BossType::Totem, c.d);
        // Copies of the references, held across the next frame. One whose part has been destroyed
        // tests false and is not counted.
        std::vector<engine::Ref<BossPart>> all = b->totemBossPartsList;
        scene.Frame(1.0 / 60);  // the trimmed parts go at the end of the frame
        ASSERT_EQ(b->totemBossPartsList.size(), c.kept) << static_cast<int>(c.d);
        size_t alive = 0;
        for (auto& p : all)
            alive += p ? 1 : 0;
        EXPECT_EQ(alive, c.kept);
        EXPECT_EQ(b->currentBossPart.Raw(), b->totemBossPartsList.front().Raw());
        EXPECT_EQ(b->balloonManager.Raw(), b->totemBossPartsList.front()->partBalloonManager.Raw());
        EXPECT_TRUE(b->totemObject->activeSelf());
        EXPECT_EQ(b->weaponAbilities->WeaponIdIn(0), 2);
        EXPECT_EQ(b->weaponAbilities->WeaponIdIn(1), 3);
        EXPECT_EQ(b->weaponAbilities->body.Raw(), b->totemBossPartsList.front()->commonBody.Raw());
        // The boss goes before the next case starts, so one boss at a time is in the scene.
        engine::Destroy(&b->object());
        scene.Frame(1.0 / 60);
    }
}

// Follows one loss through its stages: the list and weapons change during the pop itself, and the
// heights over the half second after it.
TEST_F(BossTest, LosingTheBottomPartRestacksInHalfASecondAndFitsTheNewBottomsWeapons) {
    Boss* b = MakeBoss(Boss::BossType::Totem, Difficulty::Hard);
    ASSERT_EQ(b->totemBossPartsList.size(), 7u);
    BossPart* bottom = b->totemBossPartsList[0].Alive();
    // Kept so its address can be compared later. Both parts hold weapons 2 and 3, so the numbers
    // alone could not show a change.
    WeaponScript* oldLeft = b->weaponAbilities->WeaponIn(0);
    ASSERT_NE(oldLeft, nullptr);
    PopAll(bottom);
    // No frame has run since the pop, so the part has to leave the list at once.
    ASSERT_EQ(b->totemBossPartsList.size(), 6u);
    BossPart* next = b->totemBossPartsList[0].Alive();
    EXPECT_EQ(next->totemID, 1);
    EXPECT_EQ(b->currentBossPart.Raw(), next);
    EXPECT_EQ(b->balloonManager.Raw(), next->partBalloonManager.Raw());
    // The same weapon numbers as the lost part's: still new weapons, in the new part's hands.
    WeaponScript* left = b->weaponAbilities->WeaponIn(0);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(left, oldLeft);
    EXPECT_EQ(left->object().parent(), next->leftHand.Alive());
    EXPECT_EQ(b->weaponAbilities->WeaponIn(1)->object().parent(), next->rightHand.Alive());
    EXPECT_EQ(b->weaponAbilities->currentLeftArm.Raw(), next->leftArm.Raw());
    // Halfway through the move. The part now at index 1 was at index 2, so it is sinking from 5.0
    // to 2.5 and must be strictly between the two.
    Seconds(0.25);
    EXPECT_FALSE(bottom == b->currentBossPart.Raw());
    const float mid = Height(b->totemBossPartsList[1].Alive());
    EXPECT_GT(mid, 2.5f);
    EXPECT_LT(mid, 5.0f);
    // Brings the total to 0.55 s, just past the end of the half-second move.
    Seconds(0.3);
    for (size_t i = 0; i < b->totemBossPartsList.size(); ++i)
        EXPECT_NEAR(Height(b->totemBossPartsList[i].Alive()), 2.5f * static_cast<float>(i), 1e-3f)
            << i;
    EXPECT_FALSE(b->isDead());
}

// Losing a part from the middle closes the gap above it and must not refit the weapons.
TEST_F(BossTest, LosingAHigherPartKeepsTheBottomAndItsWeapons) {
    Boss* b = MakeBoss(Boss::BossType::Totem, Difficulty::Normal);
    BossPart* bottom = b->totemBossPartsList[0].Alive();
    WeaponScript* left = b->weaponAbilities->WeaponIn(0);
    WeaponScript* right = b->weaponAbilities->WeaponIn(1);
    PopAll(b->totemBossPartsList[2].Alive());
    Seconds(0.6);
    ASSERT_EQ(b->totemBossPartsList.size(), 4u);
    // Normal keeps parts 0 to 4. Without number 2, index 2 holds part 3, which has come down from
    // 7.5 to 5.0.
    const int order[] = {0, 1, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b->totemBossPartsList[i]->totemID, order[i]);
        EXPECT_NEAR(Height(b->totemBossPartsList[i].Alive()), 2.5f * static_cast<float>(i), 1e-3f);
    }
    EXPECT_EQ(b->currentBossPart.Raw(), bottom);
    // The same objects as before, not new weapons with the same numbers.
    EXPECT_EQ(b->weaponAbilities->WeaponIn(0), left);
    EXPECT_EQ(b->weaponAbilities->WeaponIn(1), right);
}

TEST_F(BossTest, TheLastPartOrTheOnlyPartDefeatsTheBoss) {
    Boss* totem = MakeBoss(Boss::BossType::Totem, Difficulty::Easy);
    // The pattern is started first, so that finding it stopped later shows the defeat ended it.
    totem->StartEnemyPattern();
    for (int i = 0; i < 3; ++i) {
        // Checked before each pop: Easy keeps three parts, so the boss must still live with one
        // left and die on the third loss.
        EXPECT_FALSE(totem->isDead()) << i;
        PopAll(totem->totemBossPartsList[0].Alive());
    }
    EXPECT_TRUE(totem->isDead());
    EXPECT_TRUE(totem->totemBossPartsList.empty());
    EXPECT_FALSE(totem->patternRunning());

    Boss* spikes = MakeBoss(Boss::BossType::Spikes, Difficulty::Easy);
    spikes->StartEnemyPattern();
    ASSERT_TRUE(spikes->patternRunning());
    PopAll(spikes->spikesBossPart.Alive());
    EXPECT_TRUE(spikes->isDead());
    EXPECT_FALSE(spikes->patternRunning());
    // A dead boss swings no more.
    spikes->SelectPunch(true);
    EXPECT_FALSE(spikes->weaponAbilities->isAttacking());
}

// Attack times: the moment each swing's window opens, less the sword's 0.5 s wind-up.
TEST_F(BossTest, TimetablesAttackAtTheirTimes) {
    using T = Boss::BossType;
    using D = Difficulty;
    struct Swing {
        double t;
        bool left;
    };
    struct Case {
        T type;
        D d;
        double span;
        std::vector<Swing> swings;
    };
    // `span` ends one second after a listed last swing, and the watch runs 0.7 s longer, enough
    // for the wind-up. For a last swing at 14 s it lasts until 15.7 s, so an extra swing soon
    // after would be counted too.
    const Case cases[] = {
        {T::Totem, D::Easy, 15, {{2, true}, {6, false}, {10, true}, {14, false}}},
        {T::Totem, D::Normal, 13, {{1, true}, {4, false}, {7, false}, {9, true}, {12, false}}},
        {T::Totem,
         D::Hard,
         12,
         {{1, true}, {3, false}, {5, false}, {7, true}, {9, false}, {11, false}}},
        {T::Shield,
         D::Easy,
         27,
         {{3, true}, {7, false}, {11, true}, {18, true}, {22, false}, {26, true}}},
        {T::Shield, D::Normal, 20, {{1, true}, {6, true}, {10, false}, {14, true}, {19, true}}},
        {T::Shield, D::Hard, 20, {{1, true}, {6, true}, {10, false}, {14, true}, {19, true}}},
        {T::Spikes, D::Easy, 15, {{2, true}, {6, false}, {10, true}, {14, false}}},
        {T::Spikes, D::Normal, 15, {{3, true}, {7, false}, {11, false}, {14, true}}},
        // No timetable: never a swing, and the frames go on.
        {T::Spikes, D::Hard, 12, {}},
        {T::Totem, D::VeryHard, 12, {}},
        {T::Shield, D::Default, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.type) << " difficulty "
                                        << static_cast<int>(c.d));
        // Two swords, not the default sword and spear, so the 0.5 s wind-up taken off below holds
        // for both hands.
        Boss* b = MakeBoss(c.type, c.d, 1, true, 1, {2, 2});
        WeaponAbilities* w = b->weaponAbilities.Alive();
        // Clock time runs on from case to case, so swings are measured from here.
        const double t0 = engine::Time::time();
        b->StartEnemyPattern();
        b->StartEnemyPattern();  // a second start changes nothing
        std::vector<Swing> seen;
        // Whether each hand's window was open on the frame before. A window stays open for several
        // frames, and only the change from closed to open is a swing.
        bool was[2] = {false, false};
        while (engine::Time::time() - t0 < c.span + 0.7) {
            scene.Frame(1.0 / 60);
            for (int h = 0; h < 2; ++h) {
                WeaponScript* s = w->WeaponIn(h);
                const bool open = s && s->activated;
                // A window that opens 2.5 s after the start is noted as a swing at 2.0 s, and hand
                // 0 as the left.
                if (open && !was[h]) seen.push_back({engine::Time::time() - t0 - 0.5, h == 0});
                was[h] = open;
            }
        }
        // Stops here on a different count, since the loop below uses one index for both lists.
        ASSERT_EQ(seen.size(), c.swings.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            // The allowance of 0.06 s is between three and four frames.
            EXPECT_NEAR(seen[i].t, c.swings[i].t, 0.06) << "swing " << i;
            EXPECT_EQ(seen[i].left, c.swings[i].left) << "swing " << i;
        }
        b->CancelEnemyPattern();
        EXPECT_FALSE(b->patternRunning());
        engine::Destroy(&b->object());
        scene.Frame(1.0 / 60);
    }
}

TEST_F(BossTest, ShieldWindowIsOpenOnlyInTheGuardStance) {
    struct Check {
        double t;
        bool open;
        float turn;  // rotationBody yaw once settled (-1: not checked)
    };
    struct Case {
        Difficulty d;
        std::vector<Check> checks;
    };
    // Checks come in pairs 0.1 s either side of a stance change, which catch the shield switching
    // at once. The turn takes longer, so the angle is checked later, as at 10.5 s for the change
    // at 9 s.
    const Case cases[] = {
        // Guard as authored, attack stance at 9 s, guard again at 15 s.
        {Difficulty::Easy,
         {{8.9, true, 0},
          {9.1, false, -1},
          {10.5, false, 180},
          {14.9, false, 180},
          {15.1, true, -1},
          {16.5, true, 0}}},
        // Attack at 0, guard at 3, attack at 12; the guard at 18 meets the next attack stance.
        {Difficulty::Normal,
         {{0.1, false, -1},
          {2.9, false, 180},
          {3.1, true, -1},
          {11.9, true, 0},
          {12.1, false, -1},
          {17.9, false, 180},
          {18.1, false, -1},
          {20.5, false, 180},
          {21.1, true, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.d));
        Boss* b = MakeBoss(Boss::BossType::Shield, c.d);
        BossPart* p = b->shieldBossPart.Alive();
        WeaponScript* shield = p->bossShieldWeapon.Alive();
        const double t0 = engine::Time::time();
        b->StartEnemyPattern();
        for (const Check& k : c.checks) {
            // The clock only moves on, so a case's checks must be listed in rising time.
            while (engine::Time::time() - t0 < k.t)
                scene.Frame(1.0 / 60);
            EXPECT_EQ(shield->activated, k.open) << "at " << k.t;
            if (k.turn >= 0) {
                float yaw = p->rotationBody->transform().localEulerAngles().y;
                // Brings the angle into 0 up to 360: -180 becomes 180, and a full turn becomes 0.
                yaw = std::fmod(std::fmod(yaw, 360.0f) + 360.0f, 360.0f);
                // The shorter way round the circle. For 359.6 against 0 the two distances are
                // 359.6 and 0.4, and the smaller one is inside the 1 degree allowed.
                EXPECT_NEAR(std::min(std::abs(yaw - k.turn), 360.0f - std::abs(yaw - k.turn)), 0.0f,
                            1.0f)
                    << "at " << k.t;
                // The arms turn about z and the shield's body about y, but both end at the same
                // angle.
                float arm = p->armParent->transform().localEulerAngles().z;
                arm = std::fmod(std::fmod(arm, 360.0f) + 360.0f, 360.0f);
                EXPECT_NEAR(std::min(std::abs(arm - k.turn), 360.0f - std::abs(arm - k.turn)), 0.0f,
                            1.0f)
                    << "at " << k.t;
            }
        }
        engine::Destroy(&b->object());
        scene.Frame(1.0 / 60);
    }
}

// The boss shield's rule in contact resolution: it pushes the attacker back only when raised.
TEST_F(BossTest, OnlyARaisedBossShieldPushesTheAttackerBack) {
    Boss* b = MakeBoss(Boss::BossType::Shield, Difficulty::Easy);
    WeaponScript* shield = b->shieldBossPart->bossShieldWeapon.Alive();
    SceneObject* f = scene.CreateObject("Player");
    // Set well away from the boss, as the contact is made by a direct call below and not by the
    // two meeting.
    f->transform().SetPosition({40, 0, 0});
    WeaponAbilities* mine = f->AddComponent<WeaponAbilities>();
    mine->isPlayer = true;
    SceneObject* arm = scene.CreateObject("Arm", f);
    SceneObject* hand = scene.CreateObject("Hand", arm);
    // Both arms share the same objects, which is enough here because only slot 0 is given a
    // weapon.
    mine->arms.push_back({ArmType::LeftArm, arm, hand, {}});
    mine->arms.push_back({ArmType::RightArm, arm, hand, {}});
    // Filled before the frame below, after which the sword is expected in hand.
    mine->weaponIndex = {2, 0, 0, 0};
    scene.Frame(1.0 / 60);
    WeaponScript* sword = mine->WeaponIn(0);
    ASSERT_NE(sword, nullptr);
    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised);
        if (raised)
            b->GuardStance();
        else
            b->AttackStance();
        const int hp = shield->HP;
        // Opened by hand, in place of a real swing.
        sword->activated = true;
        sword->CheckOtherWeapon(shield);
        // canReset turns false while the attacker is being stepped back, so it must be false for
        // the raised shield and stay true for the lowered one.
        EXPECT_EQ(mine->canReset(), !raised) << "step-back";
        // A raised shield pays one point for the block; a lowered one keeps its points.
        EXPECT_EQ(shield->HP, raised ? hp - 1 : hp);
        Seconds(2.1);
    }
}

// Switches on bosses with something missing, looks for the report, then starts the fight and
// expects the boss dead with no pattern running.
TEST_F(BossTest, ABossThatCannotBeBeatenIsReportedAndGivenAsWonWhenTheFightStarts) {
    struct Case {
        Boss::BossType type;
        int parts;
        int balloons;  // of the first part
        const char* message;
    };
    // The last case has a complete part with a balloon, so the missing kind is the sole reason for
    // its report.
    const Case cases[] = {
        {Boss::BossType::Totem, 0, 1, "the totem's part list is empty"},
        {Boss::BossType::Totem, 3, 0, "totem piece 0 has no balloons"},
        {Boss::BossType::Spikes, 1, 0, "the spikes part has no balloons"},
        {Boss::BossType::Default, 1, 1, "the boss has no kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Capture is on before the boss is made, and `start` is false, so the report has to come
        // from switching the root on, before any frame.
        engine::log::SetCapture(true);
        Boss* b = MakeBoss(c.type, Difficulty::Easy, c.parts, false, c.balloons);
        std::vector<std::string> logged = engine::log::TakeCaptured();
        engine::log::SetCapture(false);
        bool found = false;
        // Both pieces must be in the same line: the reason, and the level's name, which here is
        // the root object's name Boss.
        for (const std::string& line : logged)
            found |= line.find(c.message) != std::string::npos &&
                     line.find("boss level Boss") != std::string::npos;
        EXPECT_TRUE(found) << (logged.empty() ? "nothing logged" : logged.back());
        scene.Frame(1.0 / 60);
        EXPECT_TRUE(b->broken());
        // The same call that starts a healthy boss's timetable. Here it ends the fight at once,
        // although no balloon was popped.
        b->StartEnemyPattern();
        EXPECT_TRUE(b->isDead());
        EXPECT_FALSE(b->patternRunning());
        engine::Destroy(&b->object());
        scene.Frame(1.0 / 60);
    }
}

}  // namespace
