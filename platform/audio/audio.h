#pragma once
// Audio: clips decoded from OGG or WAV, outputs (AudioSource) with volume, pitch, looping,
// overlapping one-shots and 3D settings, a listener. OpenAL Soft plays them when a device opens;
// otherwise a silent backend keeps the same state so tests can read what would play.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset.h"
#include "platform/scene/component.h"

namespace engine {

/// Decoded PCM clip (16-bit signed, interleaved).
class AudioClip : public Asset {
  public:
    ~AudioClip() override;
    std::vector<int16_t> samples;
    int channels = 1;
    int sampleRate = 44100;

    /// Sample frames (samples per channel).
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    /// Length in seconds.
    double length() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    /// Bytes held by the decoded samples.
    size_t MemoryBytes() const { return samples.capacity() * sizeof(int16_t); }

    /// Decodes a whole WAV (PCM 8/16/24/32-bit or float 32) or Ogg Vorbis file; null with
    /// `error` set when the bytes are not one of those.
    static std::shared_ptr<AudioClip> Decode(std::string_view bytes, std::string& error);
};

namespace audio {

/// How the backend is chosen.
struct InitOptions {
    /// No device at all (the --headless option): the silent backend, no warning.
    bool headless = false;
    /// Keep OpenAL even when it opens its "No Output" null driver (tests of the real backend).
    bool acceptNullOutput = false;
};

/// Opens the audio device, or falls back to the silent backend with one warning.
void Init(const InitOptions& options = {});
/// Stops every voice and closes the device.
void Shutdown();
/// True when nothing reaches a speaker (silent backend).
bool IsSilent();
/// Name of the running backend ("OpenAL Soft: <device>" or "silent").
std::string BackendName();

/// Starts decoding every Ogg Vorbis clip below `folder` of the assets root on a few worker
/// threads (the largest files first), so the rest of start-up (the window, the scene) overlaps
/// it; loading one of those clips then takes the decoded result (waiting for it if need be)
/// instead of decoding again. Where the folder cannot be walked, loading decodes as usual.
void PrefetchClips(std::string_view folder);

/// Listener placement in world space (the camera's); the AudioListener component sets it.
void SetListener(const glm::vec3& position, const glm::quat& rotation);
glm::vec3 ListenerPosition();

/// One start of a clip, as recorded for tests (whatever the backend).
struct PlayRecord {
    std::string clip;  ///< clip asset path
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool oneShot = false;
    float spatialBlend = 0;
};
/// Every clip start since the last call, oldest first.
std::vector<PlayRecord> TakePlayLog();
/// Whether clip starts are recorded for TakePlayLog (on by default, for tests); the game
/// turns it off, so a long session keeps no record and a sound allocates nothing for it.
void KeepPlayLog(bool keep);
/// Voices currently playing or paused, over every output.
int LiveVoiceCount();

}  // namespace audio

/// How an output's gain falls with distance when it is positional.
enum class RolloffMode { Logarithmic, Linear, Custom };

/// A key of a custom roll-off curve: gain at a distance given as a fraction of maxDistance.
struct RolloffKey {
    float distance = 0;  ///< 0..1, fraction of maxDistance
    float gain = 1;
};

/// An audio output on a scene object: one main clip (loopable) and overlapping one-shots.
class AudioSource : public Component {
  public:
    AudioSource();
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;  ///< clip of Play()
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    float spatialBlend = 0.0f;  ///< 0: plain stereo, 1: fully positional
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    RolloffMode rolloffMode = RolloffMode::Logarithmic;
    std::vector<RolloffKey> customRolloff;  ///< sorted by distance; used in Custom mode

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Starts the main clip from its beginning (restarts it if playing).
    void Play();
    /// One-shots one output keeps sounding at once; a further one ends the oldest.
    static constexpr int kMaxOneShots = 8;
    /// Plays `c` once on top of whatever sounds; earlier one-shots keep sounding.
    void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1.0f);
    /// Pauses the main clip and the one-shots.
    void Pause();
    /// Resumes what Pause paused.
    void UnPause();
    /// Stops the main clip and the one-shots.
    void Stop();
    /// The main clip is playing (not paused, not finished).
    bool isPlaying() const;
    /// The main clip is paused.
    bool isPaused() const;
    /// One-shots still sounding.
    int oneShotCount() const;

    /// Applies volume, pitch, looping and placement to the live voices now (also done each frame).
    void Refresh();
    /// Gain from distance alone (before volume), for the current roll-off settings.
    float DistanceGain(float distance) const;
    /// Custom curve value at a normalised distance (piecewise linear, clamped).
    float EvaluateCustom(float normalisedDistance) const;

  private:
    friend class AudioSystem;
    struct Shot {
        uint32_t voice;
        float scale;
    };
    uint32_t main_ = 0;
    std::vector<Shot> oneShots_;
    bool paused_ = false;
    bool registered_ = false;
    void PruneOneShots();
};

/// Puts the audio listener on this object (the camera) every frame.
class AudioListener : public Component {
  public:
    void Awake() override;
};

}  // namespace engine
