#include "fighters/ui_joystick.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

using engine::input::GestureRegistry;
using engine::input::GestureState;

float UiJoystick::MAX_DISTANCE = 200.0f;

PJ_REGISTER_ENUM(UiJoystick::e_Action, {{"BEGAN", UiJoystick::e_Action::BEGAN},
                                        {"EXECUTING", UiJoystick::e_Action::EXECUTING},
                                        {"ENDED", UiJoystick::e_Action::ENDED}});
PJ_REGISTER(UiJoystick, NovraBehaviour) {
    t.Field("isStatic", &UiJoystick::isStatic)
        .Field("iBg", &UiJoystick::iBg)
        .Field("iPoint", &UiJoystick::iPoint);
}

void UiJoystick::Awake() {
    NovraBehaviour::Awake();
    if (iBg) iBg->SetActive(false);
    pan = std::make_shared<engine::input::PanGesture>();
    pan->movementThreshold = 0;
    engine::Ref<UiJoystick> self(this);
    pan->stateUpdated = [self](engine::input::Gesture& g) {
        if (UiJoystick* j = self.Alive()) j->HandlePan(g);
    };
    GestureRegistry::Get().Add(pan);
}

void UiJoystick::OnDestroy() {
    // A recognizer left registered would keep steering after the HUD is gone.
    if (pan) GestureRegistry::Get().Remove(pan);
    NovraBehaviour::OnDestroy();
}

float UiJoystick::GetMaxDistance() const {
    return MAX_DISTANCE * ScreenScaleH();
}

void UiJoystick::HandlePan(engine::input::Gesture& g) {
    if (!object().activeInHierarchy()) return;  // HUD hidden: a release is not an ENDED
    switch (g.state()) {
        case GestureState::Began:
            _isPan = true;
            _startPos = _pos = g.focus();
            UpdateUI(e_Action::BEGAN);
            break;
        case GestureState::Executing:
            _pos = g.focus();
            UpdateUI(e_Action::EXECUTING);
            break;
        case GestureState::Ended:
            if (_isPan) {
                _isPan = false;
                UpdateUI(e_Action::ENDED);
            }
            break;
        default:
            break;
    }
}

void UiJoystick::UpdateUI(e_Action action) {
    float r = GetMaxDistance();
    if (iBg) iBg->SetActive(_isPan);
    glm::vec2 d = _startPos - _pos;
    if (!isStatic && glm::length(d) > r) _startPos = _pos + glm::normalize(d) * r;
    if (iBg) iBg->transform().SetPosition(glm::vec3(_startPos, 0.0f));
    glm::vec2 knob = _pos - _startPos;
    if (glm::length(knob) > r) knob = glm::normalize(knob) * r;
    if (iPoint) iPoint->transform().SetPosition(glm::vec3(_startPos + knob, 0.0f));
    // In steps of 1/1024 of the ring, finer than a finger's pixel at any screen size: the same
    // drag reads the same value on every screen instead of its own rounding of the pixels.
    glm::vec2 move = (_pos - _startPos) / ScreenScaleH() / MAX_DISTANCE;
    move = glm::round(move * MOVE_STEPS) / MOVE_STEPS;
    onMove.Invoke(move, action);
}

}  // namespace popjoust
