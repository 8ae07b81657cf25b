/*
 * Moves the player's level forward and back, and tells listeners when progress should be saved.
 * Awake publishes this instance through SetDataManager after the base class has woken.
 */
#include "core/data_manager.h"

#include <algorithm>
#include <limits>

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(DataManager, ADataManager) {}

void DataManager::Awake() {
    ADataManager::Awake();
    SetDataManager(this);
}

void DataManager::OnApplicationPause(bool paused) {
    if (paused) onSave.Invoke();
}

void DataManager::OnApplicationQuit() {
    onSave.Invoke();
    ADataManager::OnApplicationQuit();
}

int DataManager::NextLevel() {
    // A pending boss win uses up this call: at level 7 the boss count grows and 7 is returned, and
    // the following call gives 8.
    if (GetBool("BossReady", false)) {
        IncrementCount("LevelBoss");
        SetBool("BossReady", false);
        return GetLevel();
    }
    int current = GetLevel();
    // A damaged store may hold the largest int: stay there rather than overflow.
    int level = current == std::numeric_limits<int>::max() ? current : current + 1;
    SetInt(LEVEL, level);
    return level;
}

int DataManager::PrevLevel() {
    int level = std::max(DEFAULT_LEVEL, GetLevel() - 1);
    SetInt(LEVEL, level);
    return level;
}

bool DataManager::IsUnlockNumCharacter(int num) {
    // Character 0 is unlocked on each query, so it is owned even in a fresh store.
    UnlockNumCharacter(0);
    return GetInt(std::string(NUMCHARACTER) + std::to_string(num), 0) == 1;
}

}  // namespace popjoust
