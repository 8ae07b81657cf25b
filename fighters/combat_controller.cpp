/*
 * Animates the arena console and turns presses into calls on the player's fighter. Polled keys and
 * CombatButton touches meet in the same press methods, which play the button's dip first and then
 * ask the fighter to attack or use its ability. SpawnController raises the console and shows the
 * buttons; ResetController lowers it and hides them, also whenever the game enters a state other
 * than Playing.
 */
#include "fighters/combat_controller.h"

#include "core/game.h"
#include "fighters/character.h"
#include "platform/input/input.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/renderer.h"
#include "platform/tween/tween.h"

namespace popjoust {

PJ_REGISTER(CombatController, NovraBehaviour) {
    t.Field("joystickObj", &CombatController::joystickObj)
        .Field("leftButton", &CombatController::leftButton)
        .Field("rightButton", &CombatController::rightButton)
        .Field("specialButton", &CombatController::specialButton)
        .Field("normalMat", &CombatController::normalMat)
        .Field("otherNormalMat", &CombatController::otherNormalMat)
        .Field("pressedMat", &CombatController::pressedMat)
        .Field("playerCharacter", &CombatController::playerCharacter)
        .Field("combatButtons", &CombatController::combatButtons)
        .Field("additionnalButton", &CombatController::additionnalButton);
}

PJ_REGISTER(CombatButton, NovraBehaviour) {
    t.Field("controller", &CombatButton::controller).Field("button", &CombatButton::button);
}

// A button with no controller set looks for one among its parents, and the touch is dropped if
// there is none.
void CombatButton::OnPointerDown(const engine::PointerEventData&) {
    CombatController* c =
        controller ? controller.Alive() : object().GetComponentInParent<CombatController>();
    if (!c) return;
    if (button == 0) c->PressLeftButton();
    if (button == 1) c->PressRightButton();
    if (button == 2) c->PressSpecialButton();
}

void CombatController::Start() {
    // Once the fight is over the attack buttons go, so taps still meant for them land on
    // nothing instead of on the end screen.
    if (Game* g = game())
        g->onStateChanged.Add(this, [this](Game::States s) {
            // Entering Playing does nothing here, so the console stays down until SpawnController
            // is called.
            if (s != Game::States::Playing) ResetController();
        });
}

void CombatController::Update() {
    if (engine::Input::GetKeyDown(engine::Key::D)) PressLeftButton();
    if (engine::Input::GetKeyDown(engine::Key::F)) PressRightButton();
}

void CombatController::ResetController() {
    engine::Tween::LocalMoveAxis(&object(), engine::Axis::Y, -0.4f, 0.5f)
        .SetEase(engine::Ease::OutBack);
    // The buttons vanish at once, while the slide down still takes half a second.
    if (combatButtons) combatButtons->SetActive(false);
}

void CombatController::SpawnController() {
    engine::Tween::LocalMoveAxis(&object(), engine::Axis::Y, -0.15f, 0.5f)
        .SetEase(engine::Ease::OutBack);
    if (combatButtons) combatButtons->SetActive(true);
    if (!additionnalButton) return;
    const Character* c = playerCharacter.Alive();
    // Without a fighter the kind falls back to Default, which hides the special button. The kind
    // is read on each call, so a later vehicle change shows only at the next one.
    const VehicleType k = c ? c->vehicleType : VehicleType::Default;
    additionnalButton->SetActive(k == VehicleType::Walker || k == VehicleType::Spider ||
                                 k == VehicleType::Spinner);
}

void CombatController::ChangeMat(engine::SceneObject* obj, std::shared_ptr<engine::Material> m) {
    if (!obj || !m) return;
    if (auto* r = obj->GetComponent<engine::MeshRenderer>()) r->SetSharedMaterial(0, std::move(m));
}

void CombatController::Press(engine::SceneObject* button, float endY,
                             std::shared_ptr<engine::Material> idle) {
    if (!button) return;
    ChangeMat(button, pressedMat);
    // The running dip is stopped before the height is reset, or two tweens would move the same
    // node. Restarting from 0.47 keeps quick repeated presses from drifting.
    engine::Tween::Kill(button);
    glm::vec3 p = button->transform().localPosition();
    button->transform().SetLocalPosition({p.x, 0.47f, p.z});
    // The tween may outlast the button, so the callback holds a Ref, and ChangeMat accepts the
    // null it can yield.
    engine::Ref<engine::SceneObject> ref = button;
    // With endY 0.38 the button sinks from 0.47 in 0.1 s, returns in another 0.1 s, and only then
    // gets its idle material back.
    engine::Tween::LocalMoveAxis(button, engine::Axis::Y, endY, 0.1f)
        .SetLoops(2, engine::LoopType::Yoyo)
        .OnComplete([ref, idle] { ChangeMat(ref.Alive(), idle); });
}

void CombatController::PressLeftButton() {
    Press(leftButton.Alive(), 0.38f, normalMat);
    if (Character* c = playerCharacter.Alive()) c->SelectPunch(true);
}

void CombatController::PressRightButton() {
    Press(rightButton.Alive(), 0.38f, normalMat);
    if (Character* c = playerCharacter.Alive()) c->SelectPunch(false);
}

void CombatController::PressSpecialButton() {
    // A shallower dip than the punch buttons, 0.03 against 0.09, and a separate idle material.
    Press(specialButton.Alive(), 0.44f, otherNormalMat);
    if (Character* c = playerCharacter.Alive()) c->SelectSpecialAbility();
}

void CombatController::MoveJoystick(float amount) {
    // An amount of 1 tilts the stick to -30 degrees about x, and -0.5 to 15.
    if (joystickObj) engine::Tween::LocalRotate(joystickObj.Alive(), {amount * -30.0f, 0, 0}, 0.5f);
}

void CombatController::JoystickResetPos() {
    if (joystickObj)
        engine::Tween::LocalRotate(joystickObj.Alive(), glm::vec3(0.0f), 0.5f)
            .SetEase(engine::Ease::OutBack);
}

}  // namespace popjoust
