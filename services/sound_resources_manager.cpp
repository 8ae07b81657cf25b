/*
 * Fills both catalogues once at Awake, after the base class's own Awake, so they are empty until
 * then.
 */
#include "services/sound_resources_manager.h"

#include "platform/reflect/type_registry.h"

namespace orlune {

PJ_REGISTER(SoundResourcesManager, popjoust::AResourcesManager) {}

void SoundResourcesManager::Awake() {
    AResourcesManager::Awake();
    auto loaded = LoadDictionary<engine::AudioClip>("Sounds/Effects");
    // The comparator std::less<> makes this a different map type, so the clips are copied over as
    // a range.
    effects = decltype(effects)(loaded.begin(), loaded.end());
    musics = LoadDictionary<engine::AudioClip>("Sounds/Musics");
}

}  // namespace orlune
