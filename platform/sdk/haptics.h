#pragma once
// Haptics engine: plays the nine preset patterns through an SDL haptic device when one exists,
// and records every request either way (tests read the record).
#include <memory>
#include <vector>

namespace engine::sdk {

enum class HapticPreset {
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
    RigidImpact = 7,
    SoftImpact = 8,
};

class Haptics {
  public:
    virtual ~Haptics() = default;
    static Haptics& Get();
    /// Replaces the engine (a platform binding, or a test double); null restores the default.
    static void Install(std::unique_ptr<Haptics> h);

    virtual void Play(HapticPreset preset) = 0;
    /// True when a device actually vibrates.
    virtual bool hasDevice() = 0;
    /// Presets requested since the last call, oldest first.
    virtual std::vector<HapticPreset> TakeRecorded() = 0;
};

}  // namespace engine::sdk
