#pragma once
// Tutorial overlays: the pulsing hand that holds the fighter for the first 3 s of a level,
// and the pointer picture that follows the touch.
#include "core/game.h"
#include "core/novra_behaviour.h"
#include "platform/anim/animator.h"
#include "platform/tween/tween.h"

namespace popjoust {

class TutoCanva : public NovraBehaviour {
  public:
    void Awake() override;

    /// How long the fighter is held on each entry to Playing.
    static constexpr float HOLD_SECONDS = 3.0f;

    engine::Ref<engine::SceneObject> tuto;
    engine::Ref<engine::SceneObject> hand;

  private:
    void OnStateChange(Game::States state);

    engine::TweenHandle _pulse;
    glm::vec3 _handScale{1.0f};  ///< the hand's scale before its first pulse
};

class Finger : public NovraBehaviour {
  public:
    Finger() { EnableTicks(engine::kTickUpdate); }
    void Awake() override;
    /// Follows the pointer; fires "Click" on a press when asked to.
    void Update() override;
    /// Shown always, or only on level 1.
    void FingerStartConfig();
    void DesActivateFinger();

    bool animateFinger = false;
    bool animateClick = false;
    bool alwaysShow = false;
    bool firstLvlOnly = true;
    engine::Ref<engine::SceneObject> finger;
    glm::vec3 offset{0.0f};
    engine::Ref<engine::Animator> clickAnimator;
};

}  // namespace popjoust
