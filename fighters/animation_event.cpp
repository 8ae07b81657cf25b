/*
 * Connects animation clips to the game: event names are bound to methods at registration, after
 * which the take-off event is passed to the vehicle table found on or above this node, while the
 * step events play a randomly numbered footstep sound.
 */
#include "fighters/animation_event.h"

#include <string>

#include "core/game_sound.h"
#include "fighters/vehicle.h"
#include "platform/anim/animation_events.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(AnimationEvent, NovraBehaviour) {
    engine::AnimationEvents::Register<AnimationEvent>("StartJump", &AnimationEvent::StartJump);
    engine::AnimationEvents::Register<AnimationEvent>("MechaStep", &AnimationEvent::MechaStep);
    engine::AnimationEvents::Register<AnimationEvent>("SpiderStep", &AnimationEvent::SpiderStep);
}

void AnimationEvent::Start() {
    if (!_vehicleScript) _vehicleScript = object().GetComponentInParent<VehicleScript>();
}

void AnimationEvent::StartJump() {
    // An event can come before this component's first frame (same-frame start).
    if (!_vehicleScript) _vehicleScript = object().GetComponentInParent<VehicleScript>();
    // The vehicle can be gone while its clip still plays; the event is then dropped.
    if (VehicleScript* v = _vehicleScript.Alive()) v->StartJump();
}

void AnimationEvent::MechaStep() {
    // Range leaves out its upper bound for integers, so 6 is needed to reach the fifth clip.
    std::string clip = "Ve_Wal_Walk" + std::to_string(engine::Random::Range(1, 6));
    PlayGameSoundVaried(clip, 0.6f, 0.8f, 1.0f);
}

void AnimationEvent::SpiderStep() {
    std::string clip = "Ve_Spid_Walk" + std::to_string(engine::Random::Range(1, 6));
    PlayGameSound(clip);
}

}  // namespace popjoust
