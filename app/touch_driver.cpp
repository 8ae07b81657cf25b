#include "app/touch_driver.h"

#include "core/novra_behaviour.h"
#include "fighters/ui_joystick.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_system.h"

namespace app {

using engine::Input;
using engine::PointerAction;

namespace {
constexpr int kStickFinger = 1;
constexpr int kTapFinger = 2;

glm::vec2 View() {
    return {static_cast<float>(engine::device::ScreenWidth()),
            static_cast<float>(engine::device::ScreenHeight())};
}
}  // namespace

void TouchDriver::BeginFrame() {
    if (!tapDown_) return;
    Input::QueuePointer(kTapFinger, PointerAction::Up, tapPos_);
    tapDown_ = false;
}

namespace {
// Stick values on a coarse grid: the joystick reads the drag on a finer one (1/1024 of the
// ring), so the pixel rounding of any view size lands on the same value.
constexpr float kStickStep = 1.0f / 64.0f;
}  // namespace

void TouchDriver::Stick(glm::vec2 v) {
    if (glm::length(v) < 0.03f) {
        if (stickDown_) Input::QueuePointer(kStickFinger, PointerAction::Up, stickPos_);
        stickDown_ = false;
        return;
    }
    if (!stickDown_) {
        // The middle of the screen: clear of the HUD buttons and of the arena console.
        stickAnchor_ = stickPos_ = View() * glm::vec2(0.5f, 0.55f);
        Input::QueuePointer(kStickFinger, PointerAction::Down, stickAnchor_);
        stickDown_ = true;
        return;
    }
    // Inside the ring, or the joystick drags its centre along.
    if (glm::length(v) > 0.95f) v *= 0.95f / glm::length(v);
    v = glm::round(v / kStickStep) * kStickStep;
    // A held finger trembles a little, so the joystick hears it every frame: along the axis
    // the stick is pushed least, which the fighter does not read in the current mode.
    tremble_ ^= 1;
    const int still = std::abs(v.x) <= std::abs(v.y) ? 0 : 1;
    v[still] = tremble_ ? kStickStep : -kStickStep;
    const float radius =
        popjoust::UiJoystick::MAX_DISTANCE * popjoust::NovraBehaviour::ScreenScaleH();
    stickPos_ = stickAnchor_ + v * radius;
    Input::QueuePointer(kStickFinger, PointerAction::Move, stickPos_);
}

bool TouchDriver::Tap(glm::vec2 p) {
    if (tapDown_ || p.x < 0 || p.y < 0 || p.x > View().x || p.y > View().y) return false;
    Input::QueuePointer(kTapFinger, PointerAction::Down, p);
    tapDown_ = true;
    tapPos_ = p;
    return true;
}

bool TouchDriver::TapUi(engine::SceneObject* element) {
    if (!element || !element->activeInHierarchy()) return false;
    glm::vec2 p;
    if (!engine::UiSystem::ScreenCenterOf(*element, p)) return false;
    // Only what a finger would hit there: not an element under an ad or not popped in yet.
    engine::SceneObject* hit = engine::UiSystem::Of(scene_).Raycast(p);
    for (engine::SceneObject* n = hit; n; n = n->parent())
        if (n == element) return Tap(p);
    return false;
}

bool TouchDriver::TapWorld(engine::SceneObject* object) {
    engine::Camera* cam = engine::Camera::main();
    if (!object || !object->activeInHierarchy() || !cam) return false;
    glm::vec3 s = cam->WorldToScreenPoint(object->transform().position());
    if (s.z <= 0.0f) return false;
    // An interface element over the spot would take the touch instead.
    if (engine::UiSystem::Of(scene_).Raycast({s.x, s.y})) return false;
    return Tap({s.x, s.y});
}

void TouchDriver::Release() {
    BeginFrame();
    Stick(glm::vec2(0.0f));
}

}  // namespace app
