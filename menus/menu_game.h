#pragma once
// The in-game HUD: joystick, special, switch and balloon buttons, back button and the boss
// area (the boss's icon, or the forecast of the next boss as lit step markers).
#include <memory>

#include "core/novra_behaviour.h"
#include "platform/assets/template.h"
#include "platform/render/sprite.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class UiJoystick;
class UpgradeHands;

/// One marker of the boss forecast.
class BossStep : public NovraBehaviour {
  public:
    void StepOn();
    void StepOff();
    /// Gives the marker the larger picture at its native size.
    void UseLargeStep();
    bool lit() const { return validated && validated->activeSelf(); }

    engine::Ref<engine::SceneObject> validated;
    std::shared_ptr<engine::Sprite> largeStep;
};

class MenuGame : public NovraBehaviour {
  public:
    /// Creates the markers (before the first showing) and binds the buttons.
    void Awake() override;
    /// Runs at every entry to Playing.
    void OnEnable() override;

    void ActivateBoss();
    void DeactivateBoss();
    /// Lights the first `BossStepValue` active markers.
    void SetPrevision(int BossStepValue);
    void DisplaySpecialButton();
    void UseSpecialButton();
    void RemoveSpecialButton();
    void RemoveSwitchButton();
    void RemoveBalloonButton();
    /// Shows the balloon button, full, 0.1 s later.
    void DisplayBalloonButton();
    /// Floats the player up and empties the button over 2 s; ignored while one runs.
    void UseBalloonButton();
    bool isUsingButton() const { return _isUsingButton; }

    engine::Ref<engine::Button> bBack;
    engine::Ref<engine::Button> specialButton;
    engine::Ref<engine::Button> switchButton;
    engine::Ref<UiJoystick> uiJoystick;
    engine::Ref<engine::Image> balloonButton;
    engine::Ref<engine::Image> balloonFill;
    bool _isUsingButton = false;
    engine::Ref<engine::SceneObject> UIBoss;
    engine::Ref<engine::SceneObject> UIBossPrevision;
    engine::Ref<engine::Image> bossFillBar;
    engine::Ref<engine::Image> bossIcon;
    engine::Ref<engine::Image> bossIconPrevision;
    engine::Ref<engine::SceneObject> bossSteps;
    std::shared_ptr<engine::TemplateAsset> bossStepTemplate;
    engine::Ref<engine::SceneObject> buttonAb;
    engine::Ref<UpgradeHands> upgradeHands;
    /// The level's number, shown at the top while playing.
    engine::Ref<engine::Text> levelText;

  private:
    void SetStepsPrevision();
    bool _stepsCreated = false;
};

}  // namespace popjoust
