#pragma once
// Haptics: nine preset patterns behind the configuration's switch and the player's saved
// switch, rate-limited per key.
#include <string>
#include <unordered_map>

#include "platform/sdk/haptics.h"
#include "services/base_manager.h"

namespace orlune {

class VibrationManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    void SoftImpact(float delta = 0.03f, const std::string& key = "");
    void LightImpact(float delta = 0.03f, const std::string& key = "");
    void MediumImpact(float delta = 0.03f, const std::string& key = "");
    void HeavyImpact(float delta = 0.03f, const std::string& key = "");
    void RigidImpact(float delta = 0.03f, const std::string& key = "");
    void Failure(float delta = 0.03f, const std::string& key = "");
    void Selection(float delta = 0.03f, const std::string& key = "");
    void Success(float delta = 0.03f, const std::string& key = "");
    void Warning(float delta = 0.03f, const std::string& key = "");
    /// Heavy above 0.66, medium above 0.33, light otherwise.
    void SmartImpact(float impact, float delta = 0.03f, const std::string& key = "");

    /// Rate-limit keys seen so far (tests).
    size_t KeyCount() const { return _vibrations.size(); }

  private:
    void Vibrate(engine::sdk::HapticPreset preset, float delta, const std::string& key);
    std::unordered_map<std::string, double> _vibrations;
};

}  // namespace orlune
