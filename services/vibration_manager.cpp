/*
 * Plays haptic presets through one shared gate. Each named method passes its preset and a key
 * prefixed with the pattern's name to Vibrate, which checks both switches and the key's time limit
 * before it plays. Awake registers the manager with the hub, and Vibrate looks the hub up again on
 * each call.
 */
#include "services/vibration_manager.h"

#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

using engine::sdk::HapticPreset;

PJ_REGISTER(VibrationManager, BaseManager) {}

void VibrationManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
}

// Does nothing when the hub or its data manager is absent or either switch is off, and such a call
// leaves the time limits as they were.
void VibrationManager::Vibrate(HapticPreset preset, float delta, const std::string& key) {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    if (!hub || !hub->novraConfig.Vibration || !data || !data->GetVibration()) return;
    const double now = scene().clock().time();
    auto it = _vibrations.find(key);
    // The map holds the time from which a key may play again. A call at 10.00 with delta 0.03
    // blocks its key until 10.03; a blocked call returns here and does not extend the wait.
    if (it != _vibrations.end() && now < it->second) return;
    _vibrations[key] = now + delta;
    engine::sdk::Haptics::Get().Play(preset);
}

void VibrationManager::SoftImpact(float d, const std::string& k) {
    Vibrate(HapticPreset::SoftImpact, d, "SoftImpact-" + k);
}
void VibrationManager::LightImpact(float d, const std::string& k) {
    Vibrate(HapticPreset::LightImpact, d, "LightImpact-" + k);
}
void VibrationManager::MediumImpact(float d, const std::string& k) {
    Vibrate(HapticPreset::MediumImpact, d, "MediumImpact-" + k);
}
void VibrationManager::HeavyImpact(float d, const std::string& k) {
    Vibrate(HapticPreset::HeavyImpact, d, "HeavyImpact-" + k);
}
void VibrationManager::RigidImpact(float d, const std::string& k) {
    Vibrate(HapticPreset::RigidImpact, d, "RigidImpact-" + k);
}
void VibrationManager::Failure(float d, const std::string& k) {
    Vibrate(HapticPreset::Failure, d, "Failure-" + k);
}
void VibrationManager::Selection(float d, const std::string& k) {
    Vibrate(HapticPreset::Selection, d, "Selection-" + k);
}
void VibrationManager::Success(float d, const std::string& k) {
    Vibrate(HapticPreset::Success, d, "Success-" + k);
}
void VibrationManager::Warning(float d, const std::string& k) {
    Vibrate(HapticPreset::Warning, d, "Warning-" + k);
}

// Both bounds are exclusive, so exactly 0.66f plays medium. The three strengths use different key
// prefixes, so a heavy hit is not held back by a light one just before it.
void VibrationManager::SmartImpact(float impact, float delta, const std::string& key) {
    if (impact > 0.66f)
        HeavyImpact(delta, key);
    else if (impact > 0.33f)
        MediumImpact(delta, key);
    else
        LightImpact(delta, key);
}

}  // namespace orlune
