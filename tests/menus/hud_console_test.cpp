// The arena console and the hand gauges on the real game scene, pressed by touches.
#include <gtest/gtest.h>

#include "combat/weapon_abilities.h"
#include "fighters/character.h"
#include "fighters/combat_controller.h"
#include "fighters/vehicle.h"
#include "game_fixture.h"
#include "menus/menu_game.h"
#include "menus/upgrade_hands.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/physics/scene_raycaster.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/ui/graphic.h"

using popjoust::Character;
using popjoust::CombatController;
using popjoust::UpgradeHands;
using States = popjoust::Game::States;

namespace {

// Touch projects an object through the main camera and queues a pointer there, so a press has to
// find its target the way a finger does. The accessors dereference live references and need Boot
// to have run.
class HudConsole : public GameFixture {
  protected:
    // Installed before any test boots the scene, so that pointer events can reach objects in the
    // 3D world.
    HudConsole() { engine::InstallSceneRaycaster(); }
    // Adding 0.5 rounds to the nearest frame: 0.18 s is 10.8 frames and runs 11, where a plain
    // cast would run 10.
    void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
    CombatController& console() { return *game->combatController.Alive(); }
    Character& player() { return *game->map->playerCharacter.Alive(); }
    UpgradeHands& gauges() { return *game->menuGame->upgradeHands.Alive(); }
    /// A finger down and up where the camera shows `o`.
    void Touch(engine::SceneObject* o) {
        glm::vec3 s = engine::Camera::main()->WorldToScreenPoint(o->transform().position());
        // Down and Up share pointer id 2 and one screen point, computed once, so the finger stays
        // put even if the object moves between the two frames.
        engine::Input::QueuePointer(2, engine::PointerAction::Down, {s.x, s.y});
        Frames(1);
        engine::Input::QueuePointer(2, engine::PointerAction::Up, {s.x, s.y});
        Frames(1);
    }
    float Scale(const engine::Ref<engine::SceneObject>& o) { return o->transform().localScale().x; }
};

TEST_F(HudConsole, ConsoleIsBoundLoweredAndRisesWithTheFight) {
    Boot();
    ASSERT_TRUE(game->combatController);
    Frames(1);
    EXPECT_EQ(console().playerCharacter.Alive(), &player());
    Seconds(0.6);
    // The console rests at -0.4 and stands at -0.15 during the fight; the 0.6 s before each check
    // lets the move finish.
    EXPECT_NEAR(console().transform().localPosition().y, -0.4f, 1e-3f);
    EXPECT_FALSE(console().combatButtons->activeSelf());
    game->SetState(States::Playing);
    // The drive starts one second after Play, so 1.1 s puts the rider under way before it is moved
    // to the arena.
    Seconds(1.1);
    EnterArena();
    Seconds(0.6);
    EXPECT_NEAR(console().transform().localPosition().y, -0.15f, 1e-3f);
    EXPECT_TRUE(console().combatButtons->activeInHierarchy());
    EXPECT_FALSE(console().additionnalButton->activeSelf()) << "the runner has no ability";
}

TEST_F(HudConsole, TouchOnTheLeftButtonAttacksWithThePlayersLeftHand) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    EnterArena();
    Seconds(1.2);  // the ball is centred and the console is up
    auto* weapons = player().object().GetComponent<popjoust::WeaponAbilities>();
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(weapons->WeaponIn(0), nullptr) << "the backup sword is in the left hand";
    engine::SceneObject* left = console().leftButton.Alive();
    Touch(left);
    EXPECT_TRUE(weapons->isAttacking());
    // Read right after the two frames of the touch, while the button still wears its pressed
    // material; 0.3 s later it must be back to normal.
    EXPECT_EQ(left->GetComponent<engine::MeshRenderer>()->sharedMaterial(0), console().pressedMat);
    Seconds(0.3);
    EXPECT_EQ(left->GetComponent<engine::MeshRenderer>()->sharedMaterial(0), console().normalMat);
}

TEST_F(HudConsole, WhenTheFightIsDecidedTheConsoleDropsAndTapsOnItReachNothing) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    EnterArena();
    Seconds(1.2);
    popjoust::Character* enemy = game->map->enemyCharacter.Alive();
    ASSERT_NE(enemy, nullptr);
    engine::SceneObject* left = console().leftButton.Alive();
    auto* weapons = player().object().GetComponent<popjoust::WeaponAbilities>();
    enemy->Die();
    // No frame runs between Die and this check, so the buttons have to go within the call itself.
    // The Win state is only expected after the next wait.
    EXPECT_FALSE(console().combatButtons->activeInHierarchy()) << "at once, before the end screen";
    Seconds(0.6);
    ASSERT_EQ(game->state(), States::Win);
    Seconds(0.6);
    EXPECT_NEAR(console().transform().localPosition().y, -0.4f, 1e-3f);
    // A burst of taps where the attack buttons were: no attack and the win screen stays.
    for (int i = 0; i < 6; ++i)
        Touch(left);
    EXPECT_FALSE(weapons->isAttacking());
    EXPECT_EQ(game->state(), States::Win);
}

TEST_F(HudConsole, GaugeBouncesOnALevelUpAndIgnoresUpdatesOnceTheFightStarts) {
    Boot();
    game->SetState(States::Playing);
    Frames(1);
    UpgradeHands& u = gauges();
    // The gauges need the frame after Play to get their target.
    ASSERT_TRUE(u._targetSet);
    EXPECT_EQ(Scale(u.leftHand), 0.0f) << "hidden until the first update";
    // A level-up reports twice in one step: the overflowing bar, then the new level's.
    u.UpgradeWeapon(0, 1.2f, 1, false);
    // The second report has to win over the first: the bar ends at 0 and not at 1.2, and the text
    // shows level 2.
    u.UpgradeWeapon(0, 0.0f, 2, true);
    Seconds(0.18);
    // 11 frames in, the scale is caught above its resting size of 1; 18 frames later it has come
    // back to 1.
    EXPECT_GT(Scale(u.leftHand), 1.15f) << "bounces up";
    EXPECT_NEAR(u.leftHandFill->fillAmount, 0.0f, 1e-4f);
    EXPECT_EQ(u.leftHandLevelText->text, "WEAPON LV 2");
    Seconds(0.3);
    EXPECT_NEAR(Scale(u.leftHand), 1.0f, 1e-3f) << "and settles";
    // Hand 0 is the left one, so the right gauge must stay hidden through all of this.
    EXPECT_EQ(Scale(u.rightHand), 0.0f);

    u.UndisplayHands();
    Seconds(0.5);
    EXPECT_NEAR(Scale(u.leftHand), 0.0f, 1e-3f);
    // The fill was 0 before this call, so a bar that took the update would read 0.5 below.
    u.UpgradeWeapon(0, 0.5f, 2, false);
    Seconds(0.3);
    EXPECT_NEAR(Scale(u.leftHand), 0.0f, 1e-3f);
    EXPECT_NEAR(u.leftHandFill->fillAmount, 0.0f, 1e-4f);
}

TEST_F(HudConsole, GaugesFollowTheHandsAndAppearWithTheFirstWeapon) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.5);
    UpgradeHands& u = gauges();
    auto* weapons = player().object().GetComponent<popjoust::WeaponAbilities>();
    // Hand 1 in the calls below is this right arm.
    engine::SceneObject* hand = weapons->GetArm(popjoust::ArmType::RightArm).hand.Alive();
    ASSERT_NE(hand, nullptr);
    glm::vec3 s = engine::Camera::main()->WorldToScreenPoint(hand->transform().position());
    // The gauge's world position is compared directly with screen pixels, which works because the
    // interface's world units are pixels here.
    glm::vec3 g = u.rightHand->transform().position();
    // Placed at the last physics step; the frame has moved the fighter a little since.
    EXPECT_NEAR(g.x, s.x, 10.0f);
    EXPECT_NEAR(g.y, s.y, 10.0f);
    // The first pickup in an empty hand shows its gauge.
    weapons->CollectWeapon(1, hand, 2);
    Seconds(0.5);
    EXPECT_NEAR(Scale(u.rightHand), 1.0f, 1e-3f);
    // The gauge counts from level 1 for a first pickup; the 2 given to CollectWeapon is not the
    // level shown.
    EXPECT_EQ(u.rightHandLevelText->text, "WEAPON LV 1");
}

TEST_F(HudConsole, SpecialButtonShowsForTheWalkerAndItsTouchJumps) {
    Boot();
    // Changed before the fight begins, so the console rises with the walker's extra button; with
    // the default vehicle that button stays off.
    player().ChangeVehicle(2);  // the walker
    ASSERT_EQ(player().vehicleType, popjoust::VehicleType::Walker);
    game->SetState(States::Playing);
    Seconds(1.1);
    EnterArena();
    Seconds(1.2);
    ASSERT_TRUE(console().additionnalButton->activeInHierarchy());
    Touch(console().specialButton.Alive());
    EXPECT_TRUE(player()._vehicleScript->_isUsingAbility) << "the walker crouches for its jump";
}

}  // namespace
