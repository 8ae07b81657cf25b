#pragma once
// The arena console: a stick and three pressable buttons drawn in the scene. It forwards the
// player's attack presses (touches on the buttons, keys D and F) to the player's fighter.
#include <memory>

#include "core/novra_behaviour.h"
#include "platform/ui/event_system.h"

namespace engine {
class Material;
}

namespace popjoust {

class Character;

class CombatController : public NovraBehaviour {
  public:
    CombatController() { EnableTicks(engine::kTickUpdate); }

    /// Drops out when a fight ends.
    void Start() override;
    /// Keys D (left) and F (right), in that order.
    void Update() override;

    /// Lowered with the attack buttons hidden (level start).
    void ResetController();
    /// Raised with the attack buttons shown; the special button only for vehicles with one.
    void SpawnController();
    void PressLeftButton();
    void PressRightButton();
    void PressSpecialButton();
    /// Stick tilt for a joystick amount.
    void MoveJoystick(float amount);
    void JoystickResetPos();

    engine::Ref<engine::SceneObject> joystickObj;
    engine::Ref<engine::SceneObject> leftButton;
    engine::Ref<engine::SceneObject> rightButton;
    engine::Ref<engine::SceneObject> specialButton;
    std::shared_ptr<engine::Material> normalMat;
    std::shared_ptr<engine::Material> otherNormalMat;
    std::shared_ptr<engine::Material> pressedMat;
    engine::Ref<Character> playerCharacter;
    engine::Ref<engine::SceneObject> combatButtons;
    engine::Ref<engine::SceneObject> additionnalButton;

  private:
    void Press(engine::SceneObject* button, float endY, std::shared_ptr<engine::Material> idle);
    static void ChangeMat(engine::SceneObject* obj, std::shared_ptr<engine::Material> m);
};

/// A touch on one of the console's 3D buttons (0 left, 1 right, 2 special).
class CombatButton : public NovraBehaviour, public engine::PointerHandler {
  public:
    void OnPointerDown(const engine::PointerEventData&) override;

    engine::Ref<CombatController> controller;
    int button = 0;
};

}  // namespace popjoust
