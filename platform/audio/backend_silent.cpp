// Silent backend: keeps each voice's clip, parameters and play position on the real clock,
// so finished one-shots end and loops go on exactly as on a device.
#include <algorithm>

#include "platform/audio/backend.h"

namespace engine::audio::detail {
namespace {

// Advances a play position for each voice in Tick, so callers that poll State see sounds end
// although nothing is output. Start puts a voice in a table, Update, Pause and Resume change it
// there, and Tick or Stop removes it; a voice missing from the table counts as stopped. Ids count
// up from 1, because 0 tells the caller that no voice started.
constexpr size_t kMaxVoices = 64;

class SilentBackend final : public Backend {
  public:
    std::string Name() const override { return "silent"; }
    bool Silent() const override { return true; }

    uint32_t Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& p) override {
        if (voices_.size() >= kMaxVoices) return 0;  // as many voices as the device offers
        uint32_t id = next_++;
        voices_.Add(id, Voice{clip, p, 0.0, false});
        return id;
    }
    void Update(uint32_t v, const VoiceParams& p) override {
        if (Voice* voice = voices_.Find(v)) voice->params = p;
    }
    void Pause(uint32_t v) override {
        if (Voice* voice = voices_.Find(v)) voice->paused = true;
    }
    void Resume(uint32_t v) override {
        if (Voice* voice = voices_.Find(v)) voice->paused = false;
    }
    void Stop(uint32_t v) override { voices_.Remove(v); }
    VoiceState State(uint32_t v) const override {
        const Voice* voice = voices_.Find(v);
        if (!voice) return VoiceState::Stopped;
        return voice->paused ? VoiceState::Paused : VoiceState::Playing;
    }
    void Tick(double dt) override {
        for (size_t i = 0; i < voices_.size();) {
            Voice& v = voices_[i].second;
            // Time is scaled by pitch: 0.5 s at pitch 2 moves the position by 1 s. A negative
            // pitch counts as 0.
            if (!v.paused && !suspended_) v.position += dt * std::max(0.0f, v.params.pitch);
            double len = v.clip ? v.clip->length() : 0.0;
            if (!v.params.loop && v.position >= len) {
                // The last voice takes this slot, so the index stays put to visit it in the same
                // pass.
                voices_.RemoveAt(i);
            } else {
                // Keeps the remainder: at 4.5 s in a 2 s clip the position wraps to 0.5 s. Without
                // the length check an empty looping clip would subtract 0 forever.
                if (v.params.loop && len > 0)
                    while (v.position >= len)
                        v.position -= len;
                ++i;
            }
        }
    }
    void ReleaseClip(const AudioClip*) override {}
    int LiveVoices() const override { return static_cast<int>(voices_.size()); }
    void Suspend(bool suspended) override { suspended_ = suspended; }

  private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        VoiceParams params;
        double position = 0;
        bool paused = false;
    };
    VoiceTable<Voice> voices_{kMaxVoices};
    uint32_t next_ = 1;
    bool suspended_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeSilentBackend() {
    return std::make_unique<SilentBackend>();
}

}  // namespace engine::audio::detail
