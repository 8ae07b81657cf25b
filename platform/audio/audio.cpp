// Backend choice, listener, play log, audio outputs and the per-scene update that places voices.
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/audio/backend.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"

namespace engine {

namespace audio {
glm::vec3 g_listenerPos{0};
// Params places voices relative to this pose. The first number is w, so it starts as no rotation.
glm::quat g_listenerRot{1, 0, 0, 0};
namespace {
// A plain pointer on purpose: clips cached in static stores are released after every other
// static is gone, and must still find the backend (or none) safely.
detail::Backend* g_backend = nullptr;
// Owns the backend from here on: the old one is deleted, and a null argument leaves none.
void Replace(std::unique_ptr<detail::Backend> b) {
    delete g_backend;
    g_backend = b.release();
}
std::deque<PlayRecord> g_log;
constexpr size_t kLogCap = 4096;

bool g_keepLog = true;
bool g_suspended = false;

// Called before the backend is asked for a voice, so a play is logged even if no voice starts. At
// 4096 entries the oldest makes room for the new one.
void Record(const AudioClip& c, float volume, float pitch, bool loop, bool oneShot, float blend) {
    if (!g_keepLog) return;
    if (g_log.size() >= kLogCap) g_log.pop_front();
    g_log.push_back({c.path, volume, pitch, loop, oneShot, blend});
}
}  // namespace

namespace detail {
// Makes a silent backend on demand, also after Shutdown, so callers need no null check.
Backend& Current() {
    if (!g_backend) Replace(MakeSilentBackend());  // outputs used before Init: stay quiet
    return *g_backend;
}
// For clean-up code, which must not create a backend just to stop voices.
Backend* CurrentIfAny() {
    return g_backend;
}
}  // namespace detail

void Init(const InitOptions& options) {
    // The old backend has to go before the new one is made; otherwise both would exist while
    // Replace's argument is evaluated.
    Replace(nullptr);
    // The new backend has not been told to suspend. A leftover true would make SetSuspended(true)
    // return early without reaching it.
    g_suspended = false;
    if (!options.headless) {
        std::string why;
        Replace(detail::MakeOpenAlBackend(options.acceptNullOutput, why));
        if (!g_backend) log::Warn("audio: {}; sounds are silent", why);
    }
    // Reached with no backend both when headless and when OpenAL could not be opened.
    if (!g_backend) Replace(detail::MakeSilentBackend());
    log::Debug("audio: {}", g_backend->Name());
}

void Shutdown() {
    Replace(nullptr);
}

bool IsSilent() {
    return detail::Current().Silent();
}
std::string BackendName() {
    return detail::Current().Name();
}

void SetSuspended(bool suspended) {
    // The backend hears only of changes, so repeated calls with the same value have no effect.
    if (suspended == g_suspended) return;
    g_suspended = suspended;
    detail::Current().Suspend(suspended);
}
bool IsSuspended() {
    return g_suspended;
}

// Only stores the pose; voices take it up when they start or at their next Refresh.
void SetListener(const glm::vec3& position, const glm::quat& rotation) {
    g_listenerPos = position;
    g_listenerRot = rotation;
}
glm::vec3 ListenerPosition() {
    return g_listenerPos;
}

// Empties the log as well, so each call returns just the plays since the last one.
std::vector<PlayRecord> TakePlayLog() {
    std::vector<PlayRecord> out(g_log.begin(), g_log.end());
    g_log.clear();
    return out;
}

void KeepPlayLog(bool keep) {
    g_keepLog = keep;
    if (!keep) g_log.clear();
}

int LiveVoiceCount() {
    return detail::Current().LiveVoices();
}

}  // namespace audio

// Per-scene list of outputs; after the cameras moved, it places the listener and every voice.
class AudioSystem : public SceneService {
  public:
    explicit AudioSystem(Scene& s) : scene_(s) {
        hook_ = s.AddPhaseHook(Phase::Render, [this] { Step(); });
    }
    // The hook captures this, so it must be removed before the object is gone.
    ~AudioSystem() override { scene_.RemovePhaseHook(hook_); }

    // Holds a plain pointer, which the source takes out again in OnDestroy.
    void Add(AudioSource* a) { sources_.push_back(a); }
    void Remove(AudioSource* a) { std::erase(sources_, a); }
    void SetListener(AudioListener* l) { listener_ = l; }

  private:
    // The listener moves first so that every Refresh below uses this frame's pose. If it is gone
    // or disabled, the last pose stays in force. Sources with no voice are passed over.
    void Step() {
        if (auto* l = listener_.Alive(); l && l->isActiveAndEnabled())
            audio::SetListener(l->transform().position(), l->transform().rotation());
        audio::detail::Current().Tick(scene_.clock().unscaledDeltaTime());
        for (AudioSource* a : sources_)
            if (a->main_ || !a->oneShots_.empty()) a->Refresh();
    }
    Scene& scene_;
    int hook_ = 0;
    std::vector<AudioSource*> sources_;
    Ref<AudioListener> listener_;
};

PJ_REGISTER_ENUM(RolloffMode, {{"Logarithmic", RolloffMode::Logarithmic},
                               {"Linear", RolloffMode::Linear},
                               {"Custom", RolloffMode::Custom}});
PJ_REGISTER(RolloffKey, void) {
    t.Field("distance", &RolloffKey::distance).Field("gain", &RolloffKey::gain);
}
PJ_REGISTER(AudioSource, void) {
    t.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Field("rolloffMode", &AudioSource::rolloffMode)
        .Field("customRolloff", &AudioSource::customRolloff);
}
PJ_REGISTER(AudioListener, void) {}

// Key distances are fractions of maxDistance: with a maximum of 20, the key at 0.2 applies 4 units
// away.
AudioSource::AudioSource() {
    // Default custom curve: a quick fall close by, silent at the maximum distance.
    customRolloff = {{0.0f, 1.0f}, {0.2f, 0.45f}, {0.5f, 0.15f}, {1.0f, 0.0f}};
}

AudioSource::~AudioSource() {
    // Voices never outlive their output, whatever path destroyed it.
    if (auto* b = audio::detail::CurrentIfAny()) {
        // Zero means there is no voice.
        if (main_) b->Stop(main_);
        for (const Shot& s : oneShots_)
            b->Stop(s.voice);
    }
}

void AudioSource::Awake() {
    scene().Service<AudioSystem>().Add(this);
    registered_ = true;
    if (playOnAwake && clip) Play();
}

// Ends the sounds rather than pausing them: the voices are forgotten, so enabling the source again
// does not resume them.
void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
    // AudioSystem would otherwise keep a dangling pointer. The flag skips a source that never woke
    // and so was never added.
    if (registered_) scene().Service<AudioSystem>().Remove(this);
    registered_ = false;
}

namespace {
// Turns the source's current settings into what the backend needs for one voice. With a blend of
// 0, neither distance nor position plays a part.
audio::detail::VoiceParams Params(const AudioSource& a, float volumeScale, bool loop) {
    audio::detail::VoiceParams p;
    p.pitch = a.pitch;
    p.loop = loop;
    float blend = std::clamp(a.spatialBlend, 0.0f, 1.0f);
    float gain = a.volume * volumeScale;
    if (blend > 0) {
        // Turns the offset into the listener's own axes. Rotation keeps its length, so the
        // distance below is still the one in the world.
        glm::vec3 rel = glm::conjugate(audio::g_listenerRot) *
                        (a.transform().position() - audio::g_listenerPos);
        // Mixes full gain with distance gain: a blend of 0.5 and a distance gain of 0.2 give 0.5 +
        // 0.5 * 0.2 = 0.6.
        gain *= (1.0f - blend) + blend * a.DistanceGain(glm::length(rel));
        // A partly positional output is pulled towards the listener's head.
        p.position = rel * blend;
    }
    p.gain = std::max(0.0f, gain);
    return p;
}
}  // namespace

// Interpolates between keys, which must be in ascending order of distance; outside them the
// nearest end's gain holds. On the default curve x = 0.35 lies halfway from 0.2 to 0.5, giving
// 0.45 - 0.3 * 0.5 = 0.3. Two keys at one distance make a step, and x exactly there takes the
// earlier key's gain.
float AudioSource::EvaluateCustom(float x) const {
    if (customRolloff.empty()) return std::clamp(1.0f - x, 0.0f, 1.0f);
    if (x <= customRolloff.front().distance) return customRolloff.front().gain;
    for (size_t i = 1; i < customRolloff.size(); ++i) {
        const RolloffKey& a = customRolloff[i - 1];
        const RolloffKey& b = customRolloff[i];
        if (x <= b.distance) {
            float span = b.distance - a.distance;
            float t = span > 0 ? (x - a.distance) / span : 1.0f;
            return a.gain + (b.gain - a.gain) * t;
        }
    }
    return customRolloff.back().gain;
}

float AudioSource::DistanceGain(float d) const {
    // The floor avoids dividing by zero, and keeping mx at or above mn gives clamp a valid range.
    float mn = std::max(minDistance, 1e-3f);
    float mx = std::max(maxDistance, mn);
    switch (rolloffMode) {
        case RolloffMode::Logarithmic:
            // With a range of 1 to 50, distance 4 gives 0.25. Past 50 the gain stays at 0.02
            // instead of reaching zero.
            return mn / std::clamp(d, mn, mx);
        case RolloffMode::Linear:
            // With a range of 2 to 10, distance 6 gives 0.5. An empty range becomes a hard cut at
            // the minimum.
            return mx > mn ? 1.0f - std::clamp((d - mn) / (mx - mn), 0.0f, 1.0f)
                           : (d <= mn ? 1.0f : 0.0f);
        case RolloffMode::Custom:
            // minDistance is not used here. A maximum of zero or less reads the curve at its end,
            // x = 1.
            return std::clamp(EvaluateCustom(maxDistance > 0 ? d / maxDistance : 1.0f), 0.0f, 1.0f);
    }
    return 1.0f;
}

void AudioSource::PruneOneShots() {
    auto& b = audio::detail::Current();
    oneShots_.EraseIf(
        [&](const Shot& s) { return b.State(s.voice) == audio::detail::VoiceState::Stopped; });
}

// Restarts the main voice and leaves one-shots sounding. Without a clip it only stops the old
// voice.
void AudioSource::Play() {
    auto& b = audio::detail::Current();
    if (main_) b.Stop(main_);
    main_ = 0;
    paused_ = false;
    if (!clip) return;
    audio::Record(*clip, volume, pitch, loop, false, spatialBlend);
    main_ = b.Start(clip, Params(*this, 1.0f, loop));
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c) return;
    // Finished shots go first, so the oldest is cut off only when the limit is filled by shots
    // still in use.
    PruneOneShots();
    if (oneShots_.size() >= size_t(kMaxOneShots)) {
        // Unlimited repeats (delta 0) would otherwise take every device voice.
        audio::detail::Current().Stop(oneShots_.front().voice);
        oneShots_.PopFront();
    }
    audio::Record(*c, volume * volumeScale, pitch, false, true, spatialBlend);
    // A zero voice means nothing started, so it is not listed. The scale is kept with the shot
    // because Refresh computes its gain anew from the source's current volume.
    if (uint32_t v = audio::detail::Current().Start(c, Params(*this, volumeScale, false)))
        oneShots_.push_back({v, volumeScale});
}

void AudioSource::Pause() {
    auto& b = audio::detail::Current();
    if (main_) b.Pause(main_);
    for (const Shot& s : oneShots_)
        b.Pause(s.voice);
    paused_ = true;
}

void AudioSource::UnPause() {
    auto& b = audio::detail::Current();
    if (main_) b.Resume(main_);
    for (const Shot& s : oneShots_)
        b.Resume(s.voice);
    paused_ = false;
}

// Also runs during teardown, so it uses a backend only if there is one; the handles are cleared
// either way.
void AudioSource::Stop() {
    auto* b = audio::detail::CurrentIfAny();
    if (b) {
        if (main_) b->Stop(main_);
        for (const Shot& s : oneShots_)
            b->Stop(s.voice);
    }
    main_ = 0;
    oneShots_.clear();
    paused_ = false;
}

bool AudioSource::isPlaying() const {
    return main_ && audio::detail::Current().State(main_) == audio::detail::VoiceState::Playing;
}

// Asks about the main voice alone, so a source with only paused one-shots answers false.
bool AudioSource::isPaused() const {
    return main_ && audio::detail::Current().State(main_) == audio::detail::VoiceState::Paused;
}

// Counts paused shots too, and skips finished ones that have not been pruned yet.
int AudioSource::oneShotCount() const {
    auto& b = audio::detail::Current();
    return int(std::count_if(oneShots_.begin(), oneShots_.end(), [&](const Shot& s) {
        return b.State(s.voice) != audio::detail::VoiceState::Stopped;
    }));
}

// Drops finished voices before updating the others, so changes to volume, pitch or position reach
// sounds already playing.
void AudioSource::Refresh() {
    auto& b = audio::detail::Current();
    if (main_) {
        if (b.State(main_) == audio::detail::VoiceState::Stopped)
            main_ = 0;
        else
            b.Update(main_, Params(*this, 1.0f, loop));
    }
    PruneOneShots();
    for (const Shot& s : oneShots_)
        b.Update(s.voice, Params(*this, s.scale, false));
}

void AudioListener::Awake() {
    // The listener that wakes last takes over. Its pose is set at once, so sounds started before
    // the next Step are placed correctly.
    scene().Service<AudioSystem>().SetListener(this);
    audio::SetListener(transform().position(), transform().rotation());
}

}  // namespace engine
