#pragma once
// Private: the seam between audio outputs and the device. Voices are small ids; id 0 is none.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"

namespace engine::audio::detail {

/// What a voice needs each frame, already in listener space (x right, y up, z forward).
struct VoiceParams {
    float gain = 1;
    float pitch = 1;
    bool loop = false;
    glm::vec3 position{0};  ///< listener-relative; zero for plain stereo
};

enum class VoiceState { Stopped, Playing, Paused };

/// Live voices by id: a kept list, as a device has few voices, so that starting and ending
/// one during play allocates nothing.
template <class V>
class VoiceTable {
  public:
    explicit VoiceTable(size_t capacity) { items_.reserve(capacity); }
    V* Find(uint32_t id) {
        for (auto& e : items_)
            if (e.first == id) return &e.second;
        return nullptr;
    }
    const V* Find(uint32_t id) const { return const_cast<VoiceTable*>(this)->Find(id); }
    void Add(uint32_t id, V v) { items_.emplace_back(id, std::move(v)); }
    /// Removes the voice at `i`; the last one takes its place.
    void RemoveAt(size_t i) {
        if (i + 1 != items_.size()) items_[i] = std::move(items_.back());
        items_.pop_back();
    }
    void Remove(uint32_t id) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].first == id) return RemoveAt(i);
    }
    size_t size() const { return items_.size(); }
    std::pair<uint32_t, V>& operator[](size_t i) { return items_[i]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    void clear() { items_.clear(); }

  private:
    std::vector<std::pair<uint32_t, V>> items_;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::string Name() const = 0;
    virtual bool Silent() const = 0;
    /// Starts `clip` from its beginning; 0 when no voice is free.
    virtual uint32_t Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& p) = 0;
    virtual void Update(uint32_t voice, const VoiceParams& p) = 0;
    virtual void Pause(uint32_t voice) = 0;
    virtual void Resume(uint32_t voice) = 0;
    /// Stops and frees the voice.
    virtual void Stop(uint32_t voice) = 0;
    /// Stopped also for finished or unknown voices.
    virtual VoiceState State(uint32_t voice) const = 0;
    /// Once a frame with the real time elapsed: frees finished voices.
    virtual void Tick(double realDt) = 0;
    /// The clip is going away: forget any device copy of it.
    virtual void ReleaseClip(const AudioClip* clip) = 0;
    virtual int LiveVoices() const = 0;
    /// Holds or releases the device's output as a whole (every voice where it is).
    virtual void Suspend(bool suspended) = 0;
};

/// The running backend (the silent one when Init was never called).
Backend& Current();
/// Null when none is running (clips released after Shutdown).
Backend* CurrentIfAny();

std::unique_ptr<Backend> MakeSilentBackend();
/// Null when no device opens (or only the null output and `acceptNullOutput` is false);
/// `why` says what failed.
std::unique_ptr<Backend> MakeOpenAlBackend(bool acceptNullOutput, std::string& why);

}  // namespace engine::audio::detail
