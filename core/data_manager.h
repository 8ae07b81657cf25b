/*
 * Names the keys of the player's progress and wraps them in small accessors over the typed store.
 * Levels use the range-checked count reader, unlocks are booleans, and the unlock gauges are
 * floats that build up until they are reset. Setters change the store at once, while onSave is a
 * separate signal for listeners.
 */
#pragma once
// The player's progress: level number, boss cadence, unlock gauges and positions.
#include <climits>
#include <string>

#include "core/a_data_manager.h"
#include "platform/events/event.h"

namespace popjoust {

class DataManager : public ADataManager {
  public:
    static constexpr const char* PSEUDO = "PSEUDO";
    static constexpr const char* LEVEL = "LEVEL";
    static constexpr const char* NUMCHARACTER = "NUMCHARACTER";
    static constexpr const char* VEHICLEUNLOCK = "VEHICLEUNLOCK";
    static constexpr const char* VEHICLEINDEX = "VEHICLEINDEX";
    static constexpr const char* TALENTUNLOCK = "TALENTUNLOCK";
    static constexpr const char* TALENTINDEX = "TALENTINDEX";
    static constexpr int DEFAULT_LEVEL = 1;

    // The version, 1, ends each stored key; changing it would leave existing progress unread.
    DataManager() : ADataManager("", 1) {}

    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    // Stored values below 1 read as 1, so callers can rely on a positive level.
    int GetLevel() const { return GetCount(LEVEL, DEFAULT_LEVEL, DEFAULT_LEVEL, INT_MAX); }
    /// Advances the level, or after a boss win the boss count instead.
    int NextLevel();
    int PrevLevel();
    std::string GetPseudo() const { return GetString(PSEUDO, "Player"); }
    void SetPseudo(const std::string& pseudo) { SetString(PSEUDO, pseudo); }
    // With nothing stored this is -1, which cannot be confused with character 0.
    int GetNumCharacter() const { return GetInt(NUMCHARACTER, -1); }
    void SetNumCharacter(int num) { SetInt(NUMCHARACTER, num); }
    // The number is appended to the key, so each character has its own flag, apart from the
    // selected character kept under the bare key.
    void UnlockNumCharacter(int num) { SetInt(std::string(NUMCHARACTER) + std::to_string(num), 1); }
    bool IsUnlockNumCharacter(int num);
    // The skin name is itself the key, shared with the talent flags below: a vehicle and a talent
    // need different names, or unlocking one unlocks both.
    bool GetVehicleUnlockStatus(const std::string& skinName) const {
        return GetBool(skinName, false);
    }
    void SetVehicleUnlocked(const std::string& skinName) { SetBool(skinName, true); }
    bool GetTalentUnlockStatus(const std::string& skinName) const {
        return GetBool(skinName, false);
    }
    void SetTalentUnlocked(const std::string& skinName) { SetBool(skinName, true); }
    int GetVehicleIndex() const { return GetInt(VEHICLEINDEX, 0); }
    void SetVehicleIndex(int v) { SetInt(VEHICLEINDEX, v); }
    float GetVehicleUnlock() const { return GetFloat(VEHICLEUNLOCK, 0.0f); }
    // Adds to the stored gauge without a cap: 0.25 plus 0.5 gives 0.75, and a full gauge stays
    // until the caller resets it.
    void AddVehicleUnlock(float delta) { SetFloat(VEHICLEUNLOCK, GetVehicleUnlock() + delta); }
    void ResetVehicleUnlock() { SetFloat(VEHICLEUNLOCK, 0.0f); }
    int GetTalentIndex() const { return GetInt(TALENTINDEX, 0); }
    void SetTalentIndex(int v) { SetInt(TALENTINDEX, v); }
    float GetTalentUnlock() const { return GetFloat(TALENTUNLOCK, 0.0f); }
    void AddTalentUnlock(float delta) { SetFloat(TALENTUNLOCK, GetTalentUnlock() + delta); }
    void ResetTalentUnlock() { SetFloat(TALENTUNLOCK, 0.0f); }

    /// Raised when the application pauses and when it quits.
    engine::Event<> onSave;

  private:
    void Save() { onSave.Invoke(); }
};

}  // namespace popjoust
