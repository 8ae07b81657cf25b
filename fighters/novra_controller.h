#pragma once
// A general steering controller: turns a one-finger drag into a shared input record and
// single taps into a tap record, both published through class-wide events.
#include <memory>

#include "core/novra_behaviour.h"
#include "fighters/novra_input.h"
#include "fighters/novra_tap.h"
#include "platform/events/event.h"
#include "platform/input/gestures.h"

namespace popjoust {

enum class InputType : int32_t { Fixed = 0, Floating = 1, Dynamic = 2 };

class NovraController : public NovraBehaviour {
  public:
    using InputEvent = engine::Event<NovraController*, NovraInput&>;
    using TapEvent = engine::Event<NovraController*, NovraTap&>;

    /// Raised on every drag update, by every controller.
    static InputEvent OnNovraInputChange;
    /// Raised on every recognised tap.
    static TapEvent OnNovraTap;

    void Awake() override;
    void OnDestroy() override;

    /// Copied into the gesture registry's show-touches flag when created.
    bool showTouches = false;
    InputType inputType = InputType::Fixed;
    /// In Dynamic mode, the direction length above which the centre is dragged along.
    float joystickMoveThreshold = 1.0f;
    /// Joystick radius in reference pixels.
    float inputRadius = 200.0f;

    NovraInput input;
    NovraTap tap;

    /// `inputRadius` in screen pixels.
    float InputRadius() const { return inputRadius * ScreenScaleH(); }

    /// Replaces the drag recognizer.
    void InitPan();
    /// Replaces the tap recognizer (runs alongside every other gesture).
    void InitTap();
    void ControlPanHandler(engine::input::Gesture& g);
    void ControlTapHandler(engine::input::Gesture& g);

  private:
    void InitInput(glm::vec2 startPosition);
    void UpdateInput(glm::vec2 currentPosition, glm::vec2 delta);
    void ResetInput();
    void UpdateTap(glm::vec2 currentPosition);

    std::shared_ptr<engine::input::PanGesture> _pan;
    std::shared_ptr<engine::input::TapGesture> _tap;
};

}  // namespace popjoust
