/*
 * Turns one-finger drags and taps into records that listeners receive through two static events.
 * The callbacks set up in Awake enter through two handlers that sort by gesture state: a drag runs
 * InitInput, UpdateInput and then ResetInput, while a finished tap runs UpdateTap. Each step
 * writes the controller's own record and raises the event with a reference to it, so listeners see
 * the values as they stand at that moment. OnDestroy takes both recognizers out of the registry
 * again.
 */
#include "fighters/novra_controller.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

using engine::input::GestureRegistry;
using engine::input::GestureState;

// Shared by all controllers; the first event argument tells a listener which one raised it.
NovraController::InputEvent NovraController::OnNovraInputChange;
NovraController::TapEvent NovraController::OnNovraTap;

PJ_REGISTER_ENUM(InputType, {{"Fixed", InputType::Fixed},
                             {"Floating", InputType::Floating},
                             {"Dynamic", InputType::Dynamic}});
PJ_REGISTER(NovraController, NovraBehaviour) {
    t.Field("showTouches", &NovraController::showTouches)
        .Field("inputType", &NovraController::inputType)
        .Field("joystickMoveThreshold", &NovraController::joystickMoveThreshold)
        .Field("inputRadius", &NovraController::inputRadius);
}

void NovraController::Awake() {
    NovraBehaviour::Awake();
    InitPan();
    InitTap();
    // The flag belongs to the shared registry, so the last controller to run Awake decides it.
    GestureRegistry::Get().showTouches = showTouches;
}

void NovraController::OnDestroy() {
    // Recognizers left behind would call into a destroyed controller.
    if (_pan) GestureRegistry::Get().Remove(_pan);
    if (_tap) GestureRegistry::Get().Remove(_tap);
    NovraBehaviour::OnDestroy();
}

void NovraController::InitPan() {
    // Without this, a second call would leave the old recognizer registered and each drag would be
    // handled twice.
    if (_pan) GestureRegistry::Get().Remove(_pan);
    _pan = std::make_shared<engine::input::PanGesture>();
    _pan->movementThreshold = 0;
    engine::Ref<NovraController> self(this);
    _pan->stateUpdated = [self](engine::input::Gesture& g) {
        if (NovraController* c = self.Alive()) c->ControlPanHandler(g);
    };
    GestureRegistry::Get().Add(_pan);
}

void NovraController::InitTap() {
    if (_tap) GestureRegistry::Get().Remove(_tap);
    _tap = std::make_shared<engine::input::TapGesture>();
    _tap->allowSimultaneous = true;
    engine::Ref<NovraController> self(this);
    _tap->stateUpdated = [self](engine::input::Gesture& g) {
        if (NovraController* c = self.Alive()) c->ControlTapHandler(g);
    };
    GestureRegistry::Get().Add(_tap);
}

void NovraController::ControlPanHandler(engine::input::Gesture& g) {
    switch (g.state()) {
        case GestureState::Began:
            InitInput(g.focus());
            break;
        case GestureState::Executing:
            UpdateInput(g.focus(), g.delta());
            break;
        case GestureState::Ended:
            ResetInput();
            break;
        case GestureState::Possible:
        case GestureState::EndPending:
        case GestureState::Failed:
            break;
        default:
            engine::log::Error("NovraController: unknown gesture state {}",
                               static_cast<int>(g.state()));
    }
}

void NovraController::ControlTapHandler(engine::input::Gesture& g) {
    if (g.state() == GestureState::Ended) UpdateTap(g.focus());
}

void NovraController::InitInput(glm::vec2 startPosition) {
    input.StartPosition = input.CurrentPosition = startPosition;
    input.State = FingerState::Began;
    OnNovraInputChange.Invoke(this, input);
}

void NovraController::UpdateInput(glm::vec2 currentPosition, glm::vec2 delta) {
    float radius = InputRadius();
    input.State = FingerState::Executing;
    input.CurrentPosition = currentPosition;
    // Measured from the centre before it moves below: radius 200, centre (0, 0) and finger (300,
    // 0) give (1.5, 0).
    input.Direction = (input.CurrentPosition - input.StartPosition) / radius;
    input.Magnitude = glm::length(input.Direction);
    // Dynamic pulls the centre to one radius from the finger: in the same example, with threshold
    // 1, it moves to (100, 0). A centre already within the radius stays put, so a threshold below
    // 1 acts like 1.
    if (inputType == InputType::Dynamic && glm::length(input.Direction) > joystickMoveThreshold) {
        glm::vec2 back = input.StartPosition - input.CurrentPosition;
        if (glm::length(back) > radius) back = glm::normalize(back) * radius;
        input.StartPosition = input.CurrentPosition + back;
    }
    float sq = glm::dot(input.Direction, input.Direction);
    // Shortened only past length 1, so small drags keep their strength and a zero vector is never
    // divided by its length.
    if (sq > 1) input.Direction /= std::sqrt(sq);
    input.Delta = delta;
    input.Magnitude = std::clamp(input.Magnitude, 0.0f, 1.0f);
    OnNovraInputChange.Invoke(this, input);
}

void NovraController::ResetInput() {
    input.State = FingerState::Ended;
    // Raised before the values are cleared, so listeners to Ended still get the last direction and
    // magnitude.
    OnNovraInputChange.Invoke(this, input);
    input.StartPosition = input.CurrentPosition = input.Direction = input.Delta = glm::vec2(0.0f);
    input.Magnitude = 0;
}

void NovraController::UpdateTap(glm::vec2 currentPosition) {
    tap.TapPosition = currentPosition;
    OnNovraTap.Invoke(this, tap);
}

}  // namespace popjoust
