#pragma once
// The game's sound effects go through the services library's sound manager, found through the
// hub. Every game sound is dropped when the same clip and key played less than 0.03 s ago.
#include <string>

namespace orlune {
class SoundManager;
}

namespace popjoust {

/// The hub's sound manager, or null while there is no hub or no sound service.
orlune::SoundManager* GameSounds();
/// Plays `clip` once; nothing without a sound manager.
void PlayGameSound(const std::string& clip, float volume = 1.0f, float pitch = 1.0f);
/// Plays `clip` at a pitch drawn from [pitchMin, pitchMax]; the draw is made only when a sound
/// manager plays it.
void PlayGameSoundVaried(const std::string& clip, float volume, float pitchMin, float pitchMax);
/// Starts `clip` looping under `key` (stop it with the clip name plus the key).
void PlayGameLoop(const std::string& clip, float volume, float pitch, const std::string& key);

}  // namespace popjoust
