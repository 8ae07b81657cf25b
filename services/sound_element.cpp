/*
 * Finds a pooled player's audio source when it wakes, unless one was set, and runs a callback when
 * it is destroyed so its pool can forget it.
 */
#include "services/sound_element.h"

#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"

namespace orlune {

PJ_REGISTER(SoundElement, void) {
    t.Field("audioSource", &SoundElement::audioSource);
}

void SoundElement::Awake() {
    if (!audioSource) audioSource = object().GetComponent<engine::AudioSource>();
}

void SoundElement::OnDestroy() {
    if (!onDestroyAction) return;
    // Moved out and cleared before the call, so a second OnDestroy finds nothing to run.
    auto action = std::move(onDestroyAction);
    onDestroyAction = nullptr;
    action();
}

}  // namespace orlune
