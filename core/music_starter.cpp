/*
 * Hands the song and volume to the sound manager at Start; if there is none at that moment,
 * nothing retries later.
 */
#include "core/music_starter.h"

#include "core/game_sound.h"
#include "platform/reflect/type_registry.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(MusicStarter, NovraBehaviour) {
    t.Field("song", &MusicStarter::song).Field("volume", &MusicStarter::volume);
}

void MusicStarter::Start() {
    if (orlune::SoundManager* sound = GameSounds()) sound->PlayMusic(song, volume);
}

}  // namespace popjoust
