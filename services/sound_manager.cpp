/*
 * Plays effects through a pool of players and music through one looping source. An effect request
 * passes the two switches, the clip lookup and a rate limit before it reaches the player stored
 * under clip name plus key, which Build makes when there is none. The pool holds references, not
 * ownership: a player can be destroyed with its node, so entries are removed by its destroy
 * callback and swept before each play. The buffer _combined carries the current key from
 * PlayEffect or Prepare into Build.
 */
#include "services/sound_manager.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(SoundManager, BaseManager) {
    t.Field("pfSoundElement", &SoundManager::pfSoundElement);
}

void SoundManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    _rc = AddChildComponent<SoundResourcesManager>("SoundResourcesManager");
}

engine::SceneObject* SoundManager::MakeChild(const std::string& name) {
    engine::SceneObject* child = scene().CreateObject(name);
    child->SetParent(&object(), true);
    return child;
}

// Both the configuration and the player's saved switch must be on; a missing hub or data manager
// counts as off.
bool SoundManager::EffectsAllowed() const {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    return hub && hub->novraConfig.SoundEffect && data && data->GetSoundEffect();
}

bool SoundManager::MusicAllowed() const {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    return hub && hub->novraConfig.SoundMusic && data && data->GetSoundMusic();
}

// Fields this overload does not take keep the defaults of SoundEffectSetup: pitch 1, no loop, no
// spatial parent. The other overloads work the same way.
void SoundManager::PlayEffect(std::string_view song, float volume, std::string_view key,
                              float delta) {
    SoundEffectSetup s;
    s.volume = volume;
    s.key = key;
    s.delta = delta;
    PlayEffect(song, s);
}

void SoundManager::PlayEffect(std::string_view song, float volume, float pitch,
                              std::string_view key, float delta) {
    SoundEffectSetup s;
    s.volume = volume;
    s.pitch = pitch;
    s.key = key;
    s.delta = delta;
    PlayEffect(song, s);
}

void SoundManager::PlayEffect(std::string_view song, float volume, float pitch, bool loop,
                              std::string_view key, float delta) {
    SoundEffectSetup s;
    s.volume = volume;
    s.pitch = pitch;
    s.loop = loop;
    s.key = key;
    s.delta = delta;
    PlayEffect(song, s);
}

void SoundManager::PlayEffect(std::string_view song, float volume, float pitch,
                              engine::SceneObject* spacialParent, float spacialMaxDistance,
                              bool loop, std::string_view key, float delta) {
    SoundEffectSetup s;
    s.volume = volume;
    s.pitch = pitch;
    s.spacialParent = spacialParent;
    s.spacialMaxDistance = spacialMaxDistance;
    s.loop = loop;
    s.key = key;
    s.delta = delta;
    PlayEffect(song, s);
}

void SoundManager::PlayEffect(std::string_view song, const SoundEffectSetup& setup) {
    // Players destroyed with a spatial parent leave no entry behind.
    std::erase_if(_effects, [](const auto& e) { return !e.second; });
    if (!EffectsAllowed()) return;
    SoundResourcesManager* rc = _rc.Alive();
    // Without a loader the iterator is only a placeholder of the right type; the test below checks
    // rc first and never compares it.
    auto clipIt = rc ? rc->effects.find(song) : decltype(rc->effects.end()){};
    if (!rc || clipIt == rc->effects.end()) {
        engine::log::Error("[SOUNDMANAGER] EFFECT NOT FOUND {}", song);
        return;
    }
    // Clip "hit" with key "2" becomes "hit2", and that joined name is what PauseEffect, StopEffect
    // and GetEffectAudioSource expect.
    _combined.assign(song);
    _combined.append(setup.key);
    const double now = scene().clock().time();
    auto it = _effects.find(_combined);
    // With delta 0.03, a play at 10.00 sets time to about 10.03: a repeat at 10.02 is dropped
    // without a log, one at 10.05 plays. The entry can be dereferenced here because dead ones were
    // erased at the top.
    if (it != _effects.end() && now < it->second->time) return;

    SoundElement* element = it != _effects.end() ? it->second.Alive() : nullptr;
    if (!element) element = Build(song);
    element->time = now + setup.delta;

    engine::AudioSource* src = element->audioSource.Alive();
    if (!src) return;
    src->volume = setup.volume;
    src->pitch = setup.pitch;
    if (setup.spacialParent) {
        // When the source sits on the player's own node, this moves the whole player under the
        // parent, and it is destroyed with it; the next play of that key then builds a new one.
        src->object().SetParent(setup.spacialParent, false);
        src->transform().SetLocalPosition(glm::vec3(0));
        src->maxDistance = setup.spacialMaxDistance;
        src->spatialBlend = 1.0f;
        src->rolloffMode = engine::RolloffMode::Custom;
    }
    // A loop needs its clip on the source itself, and the loop flag set here is what PauseEffect
    // and UnPauseEffect test.
    if (setup.loop) {
        src->clip = clipIt->second;
        src->loop = true;
        src->Play();
    } else {
        src->PlayOneShot(clipIt->second);
    }
}

// The caller must have filled _combined first: it is the pool key, while song only names the node.
SoundElement* SoundManager::Build(std::string_view song) {
    engine::SceneObject* node =
        pfSoundElement ? engine::Instantiate(*pfSoundElement, &object()) : nullptr;
    if (!node) {
        node = MakeChild("");
        // The source goes on before the SoundElement, whose Awake looks for one on the same node.
        node->AddComponent<engine::AudioSource>();
        node->AddComponent<SoundElement>();
    }
    node->name = "AudioSourceEffects-" + std::string(song);
    SoundElement* element = node->GetComponent<SoundElement>();
    if (!element) element = node->AddComponent<SoundElement>();
    engine::Ref<SoundManager> self = this;
    // The key is captured by copy because _combined is overwritten by the next request. The
    // manager is held through a Ref, since it may be gone before the player is.
    element->onDestroyAction = [self, key = _combined, element] {
        SoundManager* s = self.Alive();
        if (!s) return;
        auto e = s->_effects.find(key);
        // The key may already belong to a newer player, so the entry goes only if it still points
        // at this one. The raw pointer is compared, not followed.
        if (e != s->_effects.end() && e->second.Raw() == element) s->_effects.erase(e);
    };
    _effects.insert_or_assign(_combined, element);
    return element;
}

void SoundManager::Prepare(std::string_view song, std::string_view key) {
    std::erase_if(_effects, [](const auto& e) { return !e.second; });
    if (!EffectsAllowed()) return;
    SoundResourcesManager* rc = _rc.Alive();
    // Unlike PlayEffect, an unknown clip is passed over without a log.
    if (!rc || rc->effects.find(song) == rc->effects.end()) return;
    _combined.assign(song);
    _combined.append(key);
    // A new player's time is 0, so preparing it does not hold back its first play.
    if (!Find(_combined)) Build(song);
}

SoundElement* SoundManager::Find(const std::string& combinedKey) const {
    auto it = _effects.find(combinedKey);
    // An entry whose player has been destroyed gives null, just like an absent one.
    return it == _effects.end() ? nullptr : it->second.Alive();
}

void SoundManager::PauseEffect(const std::string& song) {
    // A key that was never played or prepared is ignored quietly; the error is for a pooled player
    // that cannot be paused because it is not looping or has no source.
    if (!_effects.count(song)) return;
    SoundElement* e = Find(song);
    engine::AudioSource* src = e ? e->audioSource.Alive() : nullptr;
    if (src && src->loop)
        src->Pause();
    else
        engine::log::Error("[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING {}", song);
}

void SoundManager::UnPauseEffect(const std::string& song) {
    if (!_effects.count(song)) return;
    SoundElement* e = Find(song);
    engine::AudioSource* src = e ? e->audioSource.Alive() : nullptr;
    if (src && src->loop)
        src->UnPause();
    else
        engine::log::Error("[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING {}", song);
}

void SoundManager::StopEffect(const std::string& song) {
    SoundElement* e = Find(song);
    if (!e) {
        engine::log::Error("[SOUNDMANAGER] EFFECT NOT FOUND {}", song);
        return;
    }
    // The player stays in the pool, so the next play of this key reuses it.
    if (engine::AudioSource* src = e->audioSource.Alive()) src->Stop();
}

engine::AudioSource* SoundManager::GetEffectAudioSource(const std::string& song) {
    SoundElement* e = Find(song);
    if (!e) {
        engine::log::Error("[SOUNDMANAGER] EFFECT NOT FOUND {}", song);
        return nullptr;
    }
    // This can be null without a log, when the player exists but its source does not.
    return e->audioSource.Alive();
}

std::shared_ptr<engine::AudioClip> SoundManager::GetEffectAudioClip(const std::string& song) const {
    SoundResourcesManager* rc = _rc.Alive();
    if (!rc) return nullptr;
    auto it = rc->effects.find(song);
    return it == rc->effects.end() ? nullptr : it->second;
}

std::shared_ptr<engine::AudioClip> SoundManager::GetMusicAudioClip(const std::string& song) const {
    SoundResourcesManager* rc = _rc.Alive();
    if (!rc) return nullptr;
    auto it = rc->musics.find(song);
    return it == rc->musics.end() ? nullptr : it->second;
}

void SoundManager::PlayMusic(const std::string& song, float volume) {
    // A request made while music is off is dropped, not remembered; switching music on later
    // resumes only what the source already holds.
    if (!MusicAllowed()) return;
    // Made on the first allowed request and reused for every later track, so a new track replaces
    // the old one.
    if (!_audioSourceMusics) {
        auto* src = MakeChild("AudioSourceMusics")->AddComponent<engine::AudioSource>();
        src->loop = true;
        _audioSourceMusics = src;
    }
    auto clip = GetMusicAudioClip(song);
    if (!clip) {
        engine::log::Error("[SOUNDMANAGER] MUSIC NOT FOUND {}", song);
        return;
    }
    engine::AudioSource* src = _audioSourceMusics.Alive();
    src->clip = clip;
    src->volume = volume;
    src->Play();
}

void SoundManager::PauseMusic() {
    if (engine::AudioSource* src = _audioSourceMusics.Alive()) src->Pause();
}

void SoundManager::UnPauseMusic() {
    // Resuming checks the switches again, so a game that pauses and resumes around a break cannot
    // bring back music the player turned off meanwhile. Pausing needs no such check.
    if (engine::AudioSource* src = _audioSourceMusics.Alive(); src && MusicAllowed())
        src->UnPause();
}

void SoundManager::StopMusic() {
    if (engine::AudioSource* src = _audioSourceMusics.Alive()) {
        // Clearing the clip leaves no track on the source for a later resume.
        src->clip = nullptr;
        src->Stop();
    }
}

void SoundManager::CheckStartStopMusic() {
    engine::AudioSource* src = _audioSourceMusics.Alive();
    if (!src) return;
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    // Only the saved switch is read: the source exists only once PlayMusic has passed
    // MusicAllowed, which also checks the configuration. Missing data counts as off and pauses.
    if (data && data->GetSoundMusic())
        src->UnPause();
    else
        src->Pause();
}

}  // namespace orlune
