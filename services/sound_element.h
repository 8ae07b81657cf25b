#pragma once
// One pooled effect player: its audio output and the earliest time it may start again.
#include <functional>

#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace orlune {

class SoundElement : public engine::Component {
  public:
    /// Takes the output on the same node when none was set.
    void Awake() override;
    /// Runs onDestroyAction once.
    void OnDestroy() override;

    /// The output it plays through (designer-set on the element template).
    engine::Ref<engine::AudioSource> audioSource;
    /// Earliest game time at which this player may start again.
    double time = 0;
    /// Called once when the element is destroyed.
    std::function<void()> onDestroyAction;
};

}  // namespace orlune
