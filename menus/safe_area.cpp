/*
 * Polls the device's safe-area insets in Update and moves the rectangle's edges only when they
 * differ from the last ones applied, so a change is picked up without an event.
 */
#include "menus/safe_area.h"

#include "platform/device/device.h"
#include "platform/reflect/type_registry.h"
#include "platform/ui/canvas.h"

namespace popjoust {

PJ_REGISTER(SafeArea, NovraBehaviour) {}

void SafeArea::Update() {
    const glm::vec4 insets = engine::device::SafeAreaInsets();
    if (insets != _applied) Apply(insets);
}

void SafeArea::Apply(glm::vec4 insets) {
    _applied = insets;
    auto* rect = object().GetComponent<engine::RectTransform>();
    auto* canvas = object().GetComponentInParent<engine::Canvas>();
    if (!rect || !canvas) return;
    // Insets come in pixels, offsets are in canvas units: 90 px at scale 3 becomes 30. A scale of
    // zero or less counts as 1.
    const float scale = canvas->scaleFactor() > 0.0f ? canvas->scaleFactor() : 1.0f;
    // A full-screen rectangle whose edges sit the insets in from the view's.
    rect->anchorMin = glm::vec2(0.0f);
    rect->anchorMax = glm::vec2(1.0f);
    rect->SetOffsetMin(glm::vec2(insets.x, insets.y) / scale);
    rect->SetOffsetMax(-glm::vec2(insets.z, insets.w) / scale);
}

}  // namespace popjoust
