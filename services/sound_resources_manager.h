#pragma once
// The sound catalogues: every clip under "Sounds/Effects" and "Sounds/Musics", by name.
#include <map>
#include <memory>
#include <string>

#include "core/a_resources_manager.h"
#include "platform/audio/audio.h"

namespace orlune {

class SoundResourcesManager : public popjoust::AResourcesManager {
  public:
    int ExecutionOrder() const override { return -15; }
    /// Fills both catalogues.
    void Awake() override;

    std::map<std::string, std::shared_ptr<engine::AudioClip>, std::less<>> effects;  // by name
    std::map<std::string, std::shared_ptr<engine::AudioClip>> musics;
};

}  // namespace orlune
