#pragma once
// Sound effects (rate-limited per clip and key, one pooled player per combined key) and the one
// music track. Both obey the configuration's switch and the player's saved switch.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "services/base_manager.h"
#include "services/sound_element.h"
#include "services/sound_resources_manager.h"

namespace engine {
class SceneObject;
}

namespace orlune {

class SoundManager : public BaseManager {
  public:
    /// One effect request.
    struct SoundEffectSetup {
        float delta = 0.03f;
        std::string key;
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        engine::SceneObject* spacialParent = nullptr;
        float spacialMaxDistance = 10.0f;
    };

    int ExecutionOrder() const override { return -10; }
    /// Registers with the hub and creates the clip loader.
    void Awake() override;

    // Clip names and keys are views: a play from a literal name makes no string.
    void PlayEffect(std::string_view song, float volume = 1.0f, std::string_view key = "",
                    float delta = 0.03f);
    void PlayEffect(std::string_view song, float volume, float pitch, std::string_view key = "",
                    float delta = 0.03f);
    void PlayEffect(std::string_view song, float volume, float pitch, bool loop,
                    std::string_view key = "", float delta = 0.03f);
    void PlayEffect(std::string_view song, float volume, float pitch,
                    engine::SceneObject* spacialParent, float spacialMaxDistance, bool loop = false,
                    std::string_view key = "", float delta = 0.03f);
    /// Runs one request (every PlayEffect overload ends here).
    void PlayEffect(std::string_view song, const SoundEffectSetup& setup);
    /// Makes the pooled player of a clip and key ahead of its first play (at a level's
    /// start), so that the play builds nothing; plays nothing.
    void Prepare(std::string_view song, std::string_view key = "");

    /// Pause and resume a looping player by combined key (clip name + key).
    void PauseEffect(const std::string& song);
    void UnPauseEffect(const std::string& song);
    void StopEffect(const std::string& song);
    /// The player's output for a combined key, or null (logged).
    engine::AudioSource* GetEffectAudioSource(const std::string& song);
    /// Catalogue clips (null when absent).
    std::shared_ptr<engine::AudioClip> GetEffectAudioClip(const std::string& song) const;
    std::shared_ptr<engine::AudioClip> GetMusicAudioClip(const std::string& song) const;

    void PlayMusic(const std::string& song, float volume = 0.5f);
    void PauseMusic();
    void UnPauseMusic();
    void StopMusic();
    /// Follows the saved music switch: resumes when on, pauses when off.
    void CheckStartStopMusic();

    /// Creates a child node (named `name`, or the type's name) carrying a new T.
    template <class T>
    T* AddChildComponent(const std::string& name = "");

    /// The element template (a SoundElement with its output).
    std::shared_ptr<engine::TemplateAsset> pfSoundElement;

    /// Number of pooled players (tests and benchmarks).
    size_t PooledCount() const { return _effects.size(); }
    engine::AudioSource* musicSource() const { return _audioSourceMusics.Alive(); }
    SoundResourcesManager* resources() const { return _rc.Alive(); }

  private:
    bool EffectsAllowed() const;
    bool MusicAllowed() const;
    SoundElement* Find(const std::string& combinedKey) const;
    /// Builds the player of `song` under the combined key in `_combined` and pools it.
    SoundElement* Build(std::string_view song);
    engine::SceneObject* MakeChild(const std::string& name);

    engine::Ref<engine::AudioSource> _audioSourceMusics;
    std::unordered_map<std::string, engine::Ref<SoundElement>> _effects;
    engine::Ref<SoundResourcesManager> _rc;
    std::string _combined;  // reused buffer: a warm play allocates nothing
};

template <class T>
T* SoundManager::AddChildComponent(const std::string& name) {
    engine::SceneObject* child =
        MakeChild(name.empty() ? engine::RegisteredTypeName(typeid(T)) : name);
    return child->AddComponent<T>();
}

}  // namespace orlune
