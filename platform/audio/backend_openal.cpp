// OpenAL Soft backend: one AL source per voice from a fixed pool, one AL buffer per clip
// (uploaded on first play). A streamed clip's voice instead queues a few buffers that a small
// thread refills from the clip's decoder, so a long frame, a minimised window or a slow first
// frame never lets it run dry. Attenuation is computed by the outputs, so the distance model is
// off and sources are listener-relative.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/log/log.h"

namespace engine::audio::detail {
namespace {

constexpr int kMaxSources = 64;
// 0.37 s a buffer at 44.1 kHz: 1.5 s queued, the thread refills every few tens of ms.
constexpr int kStreamBuffers = 4;
constexpr size_t kStreamFrames = 16384;
constexpr auto kStreamPeriod = std::chrono::milliseconds(25);

// A streamed clip's voice. The buffers rotate: played ones are refilled and queued again.
struct Stream {
    explicit Stream(const std::shared_ptr<AudioClip>& clip)
        : decoder(clip), scratch(kStreamFrames * size_t(clip->channels)) {}
    AudioStream decoder;
    std::vector<int16_t> scratch;  // one buffer's samples, decoded before the upload
    ALuint source = 0;
    ALuint buffers[kStreamBuffers] = {};
    ALuint spare[kStreamBuffers] = {};  // played buffers not queued again yet
    int spares = 0;
    bool loop = false;
    bool paused = false;
    bool drained = false;   // the decoder gave the last frame of a clip that does not loop
    bool finished = false;  // and the source has played it out
};

class OpenAlBackend final : public Backend {
  public:
    OpenAlBackend(ALCdevice* d, ALCcontext* c, std::string name)
        : device_(d), context_(c), name_(std::move(name)) {
        alDistanceModel(AL_NONE);
        streams_.reserve(kMaxSources);
    }
    ~OpenAlBackend() override {
        if (pump_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                quit_ = true;
            }
            wake_.notify_all();
            pump_.join();
        }
        for (auto& [id, v] : voices_)
            Free(v);
        voices_.clear();
        if (!allSources_.empty()) alDeleteSources(ALsizei(allSources_.size()), allSources_.data());
        for (auto& [clip, buf] : buffers_)
            alDeleteBuffers(1, &buf);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::string Name() const override { return "OpenAL Soft: " + name_; }
    bool Silent() const override { return false; }

    uint32_t Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& p) override {
        if (!clip || clip->frames() == 0) return 0;
        if (clip->streamed()) return StartStream(clip, p);
        ALuint buffer = BufferFor(*clip);
        if (!buffer) return 0;
        ALuint src = TakeSource();
        if (!src) return 0;
        alSourcei(src, AL_BUFFER, ALint(buffer));
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        Apply(src, p, p.loop);
        alSourcePlay(src);
        uint32_t id = next_++;
        voices_.Add(id, Voice{src, clip, false, nullptr});
        return id;
    }
    void Update(uint32_t v, const VoiceParams& p) override {
        Voice* voice = Find(v);
        if (!voice) return;
        if (!voice->stream) return Apply(voice->source, p, p.loop);
        Apply(voice->source, p, false);  // the stream loops itself
        std::lock_guard<std::mutex> lock(mutex_);
        voice->stream->loop = p.loop;
    }
    void Pause(uint32_t v) override {
        if (auto* voice = Find(v)) {
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            if (voice->stream) {
                lock.lock();
                voice->stream->paused = true;
            }
            alSourcePause(voice->source);
            voice->paused = true;
        }
    }
    void Resume(uint32_t v) override {
        if (auto* voice = Find(v); voice && voice->paused) {
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            if (voice->stream) {
                lock.lock();
                voice->stream->paused = false;
            }
            alSourcePlay(voice->source);
            voice->paused = false;
        }
    }
    void Stop(uint32_t v) override {
        Voice* voice = Find(v);
        if (!voice) return;
        Free(*voice);
        voices_.Remove(v);
    }
    VoiceState State(uint32_t v) const override {
        const Voice* voice = voices_.Find(v);
        if (!voice) return VoiceState::Stopped;
        if (voice->stream) {
            // The source stops for a moment when it runs dry; the stream says what is meant.
            std::lock_guard<std::mutex> lock(mutex_);
            if (voice->stream->finished) return VoiceState::Stopped;
            return voice->paused ? VoiceState::Paused : VoiceState::Playing;
        }
        ALint s = AL_STOPPED;
        alGetSourcei(voice->source, AL_SOURCE_STATE, &s);
        if (s == AL_PAUSED) return VoiceState::Paused;
        if (s == AL_PLAYING) return VoiceState::Playing;
        return VoiceState::Stopped;
    }
    void Tick(double) override {
        for (size_t i = 0; i < voices_.size();) {
            if (State(voices_[i].first) == VoiceState::Stopped) {
                Free(voices_[i].second);
                voices_.RemoveAt(i);
            } else {
                ++i;
            }
        }
    }
    void ReleaseClip(const AudioClip* clip) override {
        auto it = buffers_.find(clip);
        if (it == buffers_.end()) return;
        alDeleteBuffers(1, &it->second);
        buffers_.erase(it);
    }
    int LiveVoices() const override { return static_cast<int>(voices_.size()); }
    void Suspend(bool suspended) override {
        // The device stops mixing and every source stays where it is; a stream's queue is
        // not consumed, so its refills wait too.
        if (!alcIsExtensionPresent(device_, "ALC_SOFT_pause_device")) return;
        const char* name = suspended ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT";
        if (auto fn = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device_, name)))
            fn(device_);
    }

  private:
    struct Voice {
        ALuint source = 0;
        std::shared_ptr<AudioClip> clip;  // keeps the buffer alive while it plays
        bool paused = false;
        std::unique_ptr<Stream> stream;  // a streamed clip's decoder and buffers
    };
    Voice* Find(uint32_t v) { return voices_.Find(v); }
    static void Apply(ALuint src, const VoiceParams& p, bool loop) {
        alSourcef(src, AL_GAIN, p.gain);
        alSourcef(src, AL_PITCH, p.pitch > 0.01f ? p.pitch : 0.01f);
        alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        // Engine space is left-handed with +Z forward; OpenAL looks down -Z.
        alSource3f(src, AL_POSITION, p.position.x, p.position.y, -p.position.z);
    }
    ALuint BufferFor(const AudioClip& clip) {
        auto it = buffers_.find(&clip);
        if (it != buffers_.end()) return it->second;
        ALuint b = 0;
        alGetError();
        alGenBuffers(1, &b);
        ALenum fmt = clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(b, fmt, clip.samples.data(), ALsizei(clip.samples.size() * sizeof(int16_t)),
                     clip.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            log::Error("audio: {} could not be uploaded to the device", clip.path);
            alDeleteBuffers(1, &b);
            return 0;
        }
        buffers_[&clip] = b;
        return b;
    }
    /// A free source; 0 (with one warning) when every one is busy.
    ALuint TakeSource() {
        if (!free_.empty()) {
            ALuint s = free_.back();
            free_.pop_back();
            return s;
        }
        ALuint s = 0;
        if (int(allSources_.size()) < kMaxSources) {
            alGetError();
            alGenSources(1, &s);
            if (alGetError() != AL_NO_ERROR) s = 0;
        }
        if (!s) {
            if (!warnedFull_)
                log::Warn("audio: all {} voices busy, a sound is dropped", kMaxSources);
            warnedFull_ = true;
            return 0;
        }
        allSources_.push_back(s);
        return s;
    }
    void Free(Voice& v) {
        if (v.stream) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase(streams_, v.stream.get());
        }
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);  // also unqueues a stream's buffers
        if (v.stream) alDeleteBuffers(kStreamBuffers, v.stream->buffers);
        free_.push_back(v.source);
        v.clip.reset();
        v.stream.reset();
    }

    uint32_t StartStream(const std::shared_ptr<AudioClip>& clip, const VoiceParams& p) {
        auto s = std::make_unique<Stream>(clip);
        if (!s->decoder.ok()) {
            log::Error("audio: {} could not be streamed", clip->path);
            return 0;
        }
        ALuint src = TakeSource();
        if (!src) return 0;
        alGetError();
        alGenBuffers(kStreamBuffers, s->buffers);
        if (alGetError() != AL_NO_ERROR) {
            log::Error("audio: no device buffers to stream {}", clip->path);
            free_.push_back(src);
            return 0;
        }
        s->source = src;
        s->loop = p.loop;
        alSourcei(src, AL_BUFFER, 0);
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        Apply(src, p, false);
        s->spares = kStreamBuffers;
        std::copy(std::begin(s->buffers), std::end(s->buffers), s->spare);
        Refill(*s);
        std::lock_guard<std::mutex> lock(mutex_);
        streams_.push_back(s.get());
        if (!pump_.joinable()) pump_ = std::thread([this] { Pump(); });
        uint32_t id = next_++;
        voices_.Add(id, Voice{src, clip, false, std::move(s)});
        return id;
    }
    /// Decodes the next piece into `buffer` and queues it; false when the clip has ended.
    static bool Queue(Stream& s, ALuint buffer) {
        const AudioClip& clip = s.decoder.clip();
        const size_t n = s.decoder.Read(s.scratch.data(), kStreamFrames, s.loop);
        if (n < kStreamFrames) s.drained = true;
        if (n == 0) return false;
        alBufferData(buffer, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     s.scratch.data(), ALsizei(n * size_t(clip.channels) * sizeof(int16_t)),
                     clip.sampleRate);
        alSourceQueueBuffers(s.source, 1, &buffer);
        return true;
    }
    /// Queues again what the source has played, and restarts a source that ran dry.
    static void Refill(Stream& s) {
        ALint played = 0;
        alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &played);
        for (; played > 0; --played)
            alSourceUnqueueBuffers(s.source, 1, &s.spare[s.spares++]);
        if (s.drained && s.loop) s.drained = false;  // looping was switched on at the end
        while (s.spares > 0 && !s.drained && Queue(s, s.spare[s.spares - 1]))
            --s.spares;
        ALint state = AL_STOPPED, queued = 0;
        alGetSourcei(s.source, AL_SOURCE_STATE, &state);
        alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
        if (state == AL_PLAYING || state == AL_PAUSED) return;
        if (queued == 0)
            s.finished = true;
        else if (!s.paused)
            alSourcePlay(s.source);
    }
    void Pump() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            for (Stream* s : streams_)
                Refill(*s);
            wake_.wait_for(lock, kStreamPeriod, [this] { return quit_; });
        }
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::string name_;
    VoiceTable<Voice> voices_{kMaxSources};
    std::unordered_map<const AudioClip*, ALuint> buffers_;
    std::vector<ALuint> allSources_, free_;
    uint32_t next_ = 1;
    bool warnedFull_ = false;
    // The streams the pump refills; it and every stream's fields are guarded by the mutex.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Stream*> streams_;
    std::thread pump_;
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeOpenAlBackend(bool acceptNullOutput, std::string& why) {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        why = "no audio device could be opened";
        return nullptr;
    }
    // The full name tells the null driver apart; the short one is "OpenAL Soft" for all.
    const ALCchar* deviceName = alcIsExtensionPresent(dev, "ALC_ENUMERATE_ALL_EXT")
                                    ? alcGetString(dev, ALC_ALL_DEVICES_SPECIFIER)
                                    : alcGetString(dev, ALC_DEVICE_SPECIFIER);
    std::string name = deviceName ? deviceName : "";
    // OpenAL Soft's null driver opens as "No Output": nothing would be heard.
    if (name == "No Output" && !acceptNullOutput) {
        alcCloseDevice(dev);
        why = "only the null output is available";
        return nullptr;
    }
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        why = "the audio device refused a context";
        return nullptr;
    }
    return std::make_unique<OpenAlBackend>(dev, ctx, name);
}

}  // namespace engine::audio::detail
