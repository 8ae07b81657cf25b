#pragma once
// The game's sound effects go through the services library's sound manager, found through the
// hub. Every game sound is dropped when the same clip and key played less than 0.03 s ago.
#include <string_view>

namespace orlune {
class SoundManager;
}

namespace popjoust {

/// The hub's sound manager, or null while there is no hub or no sound service.
orlune::SoundManager* GameSounds();
/// Plays `clip` once; nothing without a sound manager.
void PlayGameSound(std::string_view clip, float volume = 1.0f, float pitch = 1.0f);
/// Plays `clip` at a pitch drawn from [pitchMin, pitchMax]; the draw is made only when a sound
/// manager plays it.
void PlayGameSoundVaried(std::string_view clip, float volume, float pitchMin, float pitchMax);
/// Starts `clip` looping under `key` (stop it with the clip name plus the key).
void PlayGameLoop(std::string_view clip, float volume, float pitch, std::string_view key);
/// Makes the players of every game sound ahead of their first play (at a level's start),
/// so that no play builds one; the loops' players are their vehicle's to make.
void PrepareGameSounds();

}  // namespace popjoust
