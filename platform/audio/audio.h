#pragma once
// Audio: clips decoded from OGG or WAV (long Ogg clips streamed), outputs (AudioSource) with
// volume, pitch, looping, overlapping one-shots and 3D settings, a listener. OpenAL Soft plays them
// when a device opens; otherwise a silent backend keeps the same state so tests can read what would
// play.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset.h"
#include "platform/scene/component.h"

struct stb_vorbis;  // the Ogg Vorbis decoder, opaque here

namespace engine {

/// A sound: decoded PCM (16-bit signed, interleaved), or for a long Ogg Vorbis clip its encoded
/// bytes, decoded piece by piece while it plays (AudioStream).
class AudioClip : public Asset {
  public:
    ~AudioClip() override;
    std::vector<int16_t> samples;  ///< empty when streamed
    std::string encoded;           ///< the Ogg Vorbis bytes of a streamed clip
    int channels = 1;
    int sampleRate = 44100;

    /// Kept encoded and streamed.
    bool streamed() const { return !encoded.empty(); }
    /// Sample frames (samples per channel).
    size_t frames() const {
        if (streamed()) return streamFrames_;
        return channels > 0 ? samples.size() / size_t(channels) : 0;
    }
    /// Length in seconds.
    double length() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    /// Bytes held by the samples, or by the encoded bytes of a streamed clip.
    size_t MemoryBytes() const { return samples.capacity() * sizeof(int16_t) + encoded.capacity(); }

    /// Decodes a whole WAV (PCM 8/16/24/32-bit or float 32) or Ogg Vorbis file; null with
    /// `error` set when the bytes are not one of those.
    static std::shared_ptr<AudioClip> Decode(std::string_view bytes, std::string& error);
    /// Keeps a mono or stereo Ogg Vorbis file encoded, to be streamed; null with `error` set
    /// when the bytes are not one.
    static std::shared_ptr<AudioClip> OpenStream(std::string_view bytes, std::string& error);
    /// Ogg Vorbis clips longer than this are streamed: the music would take megabytes decoded.
    static constexpr double kStreamAboveSeconds = 10.0;
    /// What the asset loader does: streams mono or stereo Ogg Vorbis clips longer than
    /// kStreamAboveSeconds, decodes everything else whole.
    static std::shared_ptr<AudioClip> Load(std::string_view bytes, std::string& error);

  private:
    size_t streamFrames_ = 0;
};

/// Decodes a streamed clip in pieces into a caller's buffer; allocates only when opened.
class AudioStream {
  public:
    explicit AudioStream(std::shared_ptr<const AudioClip> clip);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    /// The decoder opened (the clip is streamed and its bytes decode).
    bool ok() const { return decoder_ != nullptr; }
    const AudioClip& clip() const { return *clip_; }
    /// Writes up to `frames` frames (channels interleaved) to `out` and returns how many; with
    /// `loop` the clip's start follows its end in the same call, so fewer than asked come only
    /// at the end of a clip that does not loop.
    size_t Read(int16_t* out, size_t frames, bool loop);
    /// Back to the clip's first frame.
    void Rewind();

  private:
    std::shared_ptr<const AudioClip> clip_;
    ::stb_vorbis* decoder_ = nullptr;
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
/// Holds the whole output while the application is in the background, and lets it go on
/// where it was on the way back. Voices keep their state; a repeat of the same value does
/// nothing.
void SetSuspended(bool suspended);
bool IsSuspended();

/// Starts decoding every Ogg Vorbis clip below `folder` of the assets root on a few worker
/// threads (the largest files first), so the rest of start-up (the window, the scene) overlaps
/// it; loading one of those clips then takes the decoded result (waiting for it if need be)
/// instead of decoding again. Where the folder cannot be walked, loading decodes as usual.
void PrefetchClips(std::string_view folder);
/// Clips decoded (or being decoded) ahead that no load has taken yet.
size_t PrefetchesWaiting();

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
    /// The one-shots sounding, oldest first, in fixed room: a shot allocates nothing.
    class Shots {
      public:
        const Shot* begin() const { return items_.data(); }
        const Shot* end() const { return items_.data() + size_; }
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const Shot& front() const { return items_[0]; }
        void clear() { size_ = 0; }
        /// Room is the caller's to make (PopFront once full).
        void push_back(Shot s) { items_[size_++] = s; }
        void PopFront() {
            std::copy(items_.begin() + 1, items_.begin() + static_cast<std::ptrdiff_t>(size_),
                      items_.begin());
            --size_;
        }
        template <class Pred>
        void EraseIf(Pred p) {
            auto first = items_.begin();
            size_ = static_cast<size_t>(
                std::remove_if(first, first + static_cast<std::ptrdiff_t>(size_), p) - first);
        }

      private:
        std::array<Shot, kMaxOneShots> items_{};
        size_t size_ = 0;
    };
    uint32_t main_ = 0;
    Shots oneShots_;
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
