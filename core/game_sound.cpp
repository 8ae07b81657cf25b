/*
 * Each call looks the sound manager up afresh through the hub, so a service that appears later is
 * picked up and a missing one just means silence.
 */
#include "core/game_sound.h"

#include "core/novra_behaviour.h"
#include "platform/random/random.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"
#include "services/sound_resources_manager.h"

namespace popjoust {

namespace {
constexpr float kRepeatDelta = 0.03f;
}  // namespace

orlune::SoundManager* GameSounds() {
    orlune::NovraManager* hub = NovraBehaviour::novraManager();
    return hub ? hub->soundManager() : nullptr;
}

void PlayGameSound(std::string_view clip, float volume, float pitch) {
    if (orlune::SoundManager* s = GameSounds())
        s->PlayEffect(clip, volume, pitch, "", kRepeatDelta);
}

void PlayGameSoundVaried(std::string_view clip, float volume, float pitchMin, float pitchMax) {
    if (orlune::SoundManager* s = GameSounds())
        s->PlayEffect(clip, volume, engine::Random::Range(pitchMin, pitchMax), "", kRepeatDelta);
}

void PlayGameLoop(std::string_view clip, float volume, float pitch, std::string_view key) {
    // The true before the key asks for looping; the one-shot calls above use the overload without
    // that flag.
    if (orlune::SoundManager* s = GameSounds())
        s->PlayEffect(clip, volume, pitch, true, key, kRepeatDelta);
}

void PrepareGameSounds() {
    orlune::SoundManager* s = GameSounds();
    orlune::SoundResourcesManager* rc = s ? s->resources() : nullptr;
    if (!rc) return;
    // Goes by the keys of the effects catalogue, so an effect added there is prepared without a
    // change here.
    for (const auto& entry : rc->effects)
        s->Prepare(entry.first);
}

}  // namespace popjoust
