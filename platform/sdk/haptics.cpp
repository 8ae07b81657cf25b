/*
 * Turns haptic presets into single rumble pulses on the first SDL device that supports them. Play
 * records the preset, opens the device on demand and sends it the pulse chosen for that preset.
 * Opening is attempted once, and its outcome serves every later Play and hasDevice call. Without a
 * device the record still fills until TakeRecorded empties it.
 */
#include "platform/sdk/haptics.h"

#include <SDL.h>

#include "platform/log/log.h"
#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {

struct Pulse {
    float strength;
    Uint32 ms;
};
// Rumble devices play one pulse at a time: multi-tap presets become one pulse of their length.
Pulse PulseOf(HapticPreset p) {
    switch (p) {
        case HapticPreset::Selection:
            return {0.25f, 10};
        case HapticPreset::Success:
            return {0.5f, 60};
        case HapticPreset::Warning:
            return {0.65f, 80};
        case HapticPreset::Failure:
            return {0.8f, 110};
        case HapticPreset::LightImpact:
            return {0.3f, 20};
        case HapticPreset::MediumImpact:
            return {0.55f, 30};
        case HapticPreset::HeavyImpact:
            return {0.85f, 40};
        case HapticPreset::RigidImpact:
            return {1.0f, 15};
        case HapticPreset::SoftImpact:
            return {0.4f, 45};
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return {0.5f, 20};
}

class SdlHaptics final : public Haptics {
  public:
    ~SdlHaptics() override {
        // The device must be closed before its subsystem shuts down, and the subsystem is released
        // only if Open managed to start it.
        if (device_) SDL_HapticClose(device_);
        if (inited_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    void Play(HapticPreset p) override {
        recorded_.push_back(p);
        if (!Open()) return;
        Pulse pulse = PulseOf(p);
        if (SDL_HapticRumblePlay(device_, pulse.strength, pulse.ms) != 0)
            log::Debug("haptics: {}", SDL_GetError());
    }
    bool hasDevice() override { return Open(); }
    std::vector<HapticPreset> TakeRecorded() override {
        std::vector<HapticPreset> out;
        out.swap(recorded_);
        return out;
    }

  private:
    bool Open() {
        // The first outcome is final for this object: a device plugged in after a failed attempt
        // is not picked up.
        if (tried_) return device_ != nullptr;
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return false;
        inited_ = true;
        // The first device that accepts rumble ends the loop; one that opens but cannot rumble is
        // closed again so its handle does not leak.
        for (int i = 0; i < SDL_NumHaptics() && !device_; ++i) {
            SDL_Haptic* h = SDL_HapticOpen(i);
            if (h && SDL_HapticRumbleInit(h) == 0)
                device_ = h;
            else if (h)
                SDL_HapticClose(h);
        }
        if (!device_) log::Debug("haptics: no rumble device, presets are only recorded");
        return device_ != nullptr;
    }
    SDL_Haptic* device_ = nullptr;
    bool tried_ = false, inited_ = false;
    std::vector<HapticPreset> recorded_;
};

using HapticsSlot = SdkSlot<Haptics, SdlHaptics>;
}  // namespace

Haptics& Haptics::Get() {
    return HapticsSlot::Get();
}
void Haptics::Install(std::unique_ptr<Haptics> h) {
    HapticsSlot::Install(std::move(h));
}

}  // namespace engine::sdk
