#include "services/sound_resources_manager.h"

#include "platform/reflect/type_registry.h"

namespace orlune {

PJ_REGISTER(SoundResourcesManager, popjoust::AResourcesManager) {}

void SoundResourcesManager::Awake() {
    AResourcesManager::Awake();
    effects = LoadDictionary<engine::AudioClip>("Sounds/Effects");
    musics = LoadDictionary<engine::AudioClip>("Sounds/Musics");
}

}  // namespace orlune
