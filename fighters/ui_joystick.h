#pragma once
// The on-screen joystick of the HUD: a one-finger drag anywhere on the screen, drawn as
// a ring under the touch-down point and a knob under the finger, published as a move
// vector in ring radii and a phase.
#include <glm/glm.hpp>

#include <memory>

#include "core/novra_behaviour.h"
#include "platform/events/event.h"
#include "platform/input/gestures.h"

namespace popjoust {

class UiJoystick : public NovraBehaviour {
  public:
    enum class e_Action : int32_t { BEGAN = 0, EXECUTING = 1, ENDED = 2 };
    /// Listeners get the move (ring radii) and the phase.
    using OnMove = engine::Event<glm::vec2, e_Action>;

    /// Joystick radius in reference pixels.
    static float MAX_DISTANCE;
    /// The move is read in steps of 1 / MOVE_STEPS of the radius.
    static constexpr float MOVE_STEPS = 1024.0f;

    void Awake() override;
    void OnDestroy() override;

    /// The base stays at the touch-down point (true) or trails the finger (false).
    bool isStatic = false;
    /// Base ring and knob; placed in screen pixels (overlay canvas space).
    engine::Ref<engine::SceneObject> iBg;
    engine::Ref<engine::SceneObject> iPoint;

    /// The drag recognizer, made when the component is created.
    std::shared_ptr<engine::input::PanGesture> pan;
    /// The move event the game listens to.
    OnMove onMove;
    /// Never raised; kept for scenes that subscribe to it.
    OnMove onMoveV3;

    bool isPanning() const { return _isPan; }
    glm::vec2 startPos() const { return _startPos; }
    glm::vec2 fingerPos() const { return _pos; }

  private:
    float GetMaxDistance() const;
    void HandlePan(engine::input::Gesture& g);
    void UpdateUI(e_Action action);

    bool _isPan = false;
    glm::vec2 _startPos{0.0f};
    glm::vec2 _pos{0.0f};
};

}  // namespace popjoust
