// OpenAL Soft backend: one AL source per voice from a fixed pool, one AL buffer per clip
// (uploaded on first play). Attenuation is computed by the outputs, so the distance model is off
// and sources are listener-relative.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <unordered_map>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/log/log.h"

namespace engine::audio::detail {
namespace {

constexpr int kMaxSources = 64;

class OpenAlBackend final : public Backend {
  public:
    OpenAlBackend(ALCdevice* d, ALCcontext* c, std::string name)
        : device_(d), context_(c), name_(std::move(name)) {
        alDistanceModel(AL_NONE);
    }
    ~OpenAlBackend() override {
        for (auto& [id, v] : voices_) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
        }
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
        if (!clip || clip->samples.empty()) return 0;
        ALuint buffer = BufferFor(*clip);
        if (!buffer) return 0;
        ALuint src = TakeSource();
        if (!src) {
            if (!warnedFull_)
                log::Warn("audio: all {} voices busy, a sound is dropped", kMaxSources);
            warnedFull_ = true;
            return 0;
        }
        alSourcei(src, AL_BUFFER, ALint(buffer));
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        Apply(src, p);
        alSourcePlay(src);
        uint32_t id = next_++;
        voices_.Add(id, Voice{src, clip, false});
        return id;
    }
    void Update(uint32_t v, const VoiceParams& p) override {
        if (auto* voice = Find(v)) Apply(voice->source, p);
    }
    void Pause(uint32_t v) override {
        if (auto* voice = Find(v)) {
            alSourcePause(voice->source);
            voice->paused = true;
        }
    }
    void Resume(uint32_t v) override {
        if (auto* voice = Find(v); voice && voice->paused) {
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
        ALint s = AL_STOPPED;
        alGetSourcei(voice->source, AL_SOURCE_STATE, &s);
        if (s == AL_PAUSED) return VoiceState::Paused;
        if (s == AL_PLAYING) return VoiceState::Playing;
        return VoiceState::Stopped;
    }
    void Tick(double) override {
        for (size_t i = 0; i < voices_.size();) {
            ALint s = AL_STOPPED;
            alGetSourcei(voices_[i].second.source, AL_SOURCE_STATE, &s);
            if (s == AL_STOPPED) {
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

  private:
    struct Voice {
        ALuint source = 0;
        std::shared_ptr<AudioClip> clip;  // keeps the buffer alive while it plays
        bool paused = false;
    };
    Voice* Find(uint32_t v) { return voices_.Find(v); }
    static void Apply(ALuint src, const VoiceParams& p) {
        alSourcef(src, AL_GAIN, p.gain);
        alSourcef(src, AL_PITCH, p.pitch > 0.01f ? p.pitch : 0.01f);
        alSourcei(src, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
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
    ALuint TakeSource() {
        if (!free_.empty()) {
            ALuint s = free_.back();
            free_.pop_back();
            return s;
        }
        if (int(allSources_.size()) >= kMaxSources) return 0;
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return 0;
        allSources_.push_back(s);
        return s;
    }
    void Free(Voice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        free_.push_back(v.source);
        v.clip.reset();
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::string name_;
    VoiceTable<Voice> voices_{kMaxSources};
    std::unordered_map<const AudioClip*, ALuint> buffers_;
    std::vector<ALuint> allSources_, free_;
    uint32_t next_ = 1;
    bool warnedFull_ = false;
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
