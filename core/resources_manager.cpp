/*
 * Picks the level template to build next and keeps it, so that asking again gives the same level
 * while the kept pointer is set. A due boss goes first, then the kept level, then the level
 * number, which turns into a random index once it passes the end of the list; bosses follow the
 * same scheme with their own counter and kept pointer. Both routes end in a loader that wraps the
 * index, forms the asset path and stores the result. Awake must run first, because the boss
 * methods measure the list it sizes.
 */
#include "core/resources_manager.h"

#include "core/data_manager.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(ResourcesManager, AResourcesManager) {
    t.Field("forceMap", &ResourcesManager::forceMap)
        .Field("ignoreFirstMapRandom", &ResourcesManager::ignoreFirstMapRandom)
        .Field("numberMaps", &ResourcesManager::numberMaps)
        .Field("numberMapsBoss", &ResourcesManager::numberMapsBoss);
}

void ResourcesManager::Awake() {
    AResourcesManager::Awake();
    SetResourcesManager(this);
    _maps.assign(static_cast<size_t>(std::max(0, numberMaps)), nullptr);
    // A negative count from the data becomes an empty list. A null slot means that boss has not
    // been loaded yet.
    _mapsBoss.assign(static_cast<size_t>(std::max(0, numberMapsBoss)), nullptr);
}

std::shared_ptr<engine::TemplateAsset> ResourcesManager::GetMap() {
    // Asked before mapLast, so a due boss wins over a normal level still being kept.
    if (dataManager()->GetBool("BossReady", false)) return GetMapBoss();
    if (mapLast) return mapLast;
    int n = dataManager()->GetLevel() - 1;
    // The upper bound is exclusive. With 10 maps and ignoreFirstMapRandom at 3, level 10 still
    // gives index 9, while level 11 draws from 3 to 9.
    if (n >= numberMaps) n = engine::Random::Range(ignoreFirstMapRandom, numberMaps);
    return _GetMap(n);
}

std::shared_ptr<engine::TemplateAsset> ResourcesManager::_GetMap(int num) {
    // A damaged level number can be negative: wrap it into the list like any other.
    int count = std::max(1, numberMaps);
    // C++ keeps the sign of the dividend in %, hence the second step: with 5 maps, -1 gives -1,
    // then 4.
    int i = ((num % count) + count) % count;
    std::string path = std::string(PATH_MAP) + "Map" + std::to_string(i);
    mapLast = Load<engine::TemplateAsset>(path);
    if (!mapLast) {
        engine::log::Error("level asset {} not found, using {}Map0", path, PATH_MAP);
        // If Map0 fails too, mapLast stays null and the next GetMap tries to load again.
        mapLast = Load<engine::TemplateAsset>(std::string(PATH_MAP) + "Map0");
    }
    return mapLast;
}

std::shared_ptr<engine::TemplateAsset> ResourcesManager::GetFallbackMap() {
    // With the kept boss dropped, the next GetMapBoss reads its counter afresh.
    mapLastBoss = nullptr;
    mapLast = Load<engine::TemplateAsset>(std::string(PATH_MAP) + "Map0");
    return mapLast;
}

std::shared_ptr<engine::TemplateAsset> ResourcesManager::GetMapBoss() {
    if (mapLastBoss) return mapLastBoss;
    int n = dataManager()->GetCount("LevelBoss", 0, 0, INT_MAX);
    int len = static_cast<int>(_mapsBoss.size());
    if (n >= len) n = engine::Random::Range(0, len);
    return _GetMapBoss(n);
}

std::shared_ptr<engine::TemplateAsset> ResourcesManager::_GetMapBoss(int num) {
    int len = static_cast<int>(_mapsBoss.size());
    // Has to come before the modulo below, which would divide by zero on an empty list.
    if (len == 0) {
        engine::log::Error("no boss level is configured, building a normal level");
        // Calls _GetMap directly: while BossReady is set, GetMap would lead straight back here
        // without end. A level number past the list wraps instead of being drawn: level 13 of 10
        // gives index 2.
        return _GetMap(dataManager()->GetLevel() - 1);
    }
    int i = ((num % len) + len) % len;
    // Each boss is loaded once. A failed load leaves the slot null, so a later pick of that index
    // tries again.
    if (!_mapsBoss[static_cast<size_t>(i)])
        _mapsBoss[static_cast<size_t>(i)] =
            Load<engine::TemplateAsset>(std::string(PATH_MAPSBOSS) + "MapBoss" + std::to_string(i));
    mapLastBoss = _mapsBoss[static_cast<size_t>(i)];
    if (!mapLastBoss) {
        engine::log::Error("boss level asset {}MapBoss{} not found, building a normal level",
                           PATH_MAPSBOSS, i);
        return _GetMap(dataManager()->GetLevel() - 1);
    }
    return mapLastBoss;
}

}  // namespace popjoust

namespace popjoust {

std::string ResourcesManager::GetBossIconPath() const {
    // Reads the same counter as GetMapBoss, so a boss still taken in order matches its icon.
    // Without a data manager the first boss is assumed.
    int b = dataManager() ? dataManager()->GetCount("LevelBoss", 0, 0, INT_MAX) : 0;
    if (b < 0 || b >= static_cast<int>(_mapsBoss.size()))
        return std::string(PATH_BOSSICONS) + "BossIconRandom";
    return std::string(PATH_BOSSICONS) + "BossIcon" + std::to_string(b);
}

namespace {
// Bounds-checked lookup: a position past the end yields a null entry instead of reading outside
// the list.
ResourcesManager::UnlockEntry At(const std::vector<ResourcesManager::UnlockEntry>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}
}  // namespace

ResourcesManager::UnlockEntry ResourcesManager::GetVehicleToLoad() const {
    return At(unlockableVehicles, dataManager()->GetVehicleIndex());
}

ResourcesManager::UnlockEntry ResourcesManager::GetTalentToLoad() const {
    return At(unlockableTalents, dataManager()->GetTalentIndex());
}

// GetVehicleToLoad reads the stored position itself, so this copy can lag behind it until the next
// call.
void ResourcesManager::SetupUnlockVehicleIndex() {
    currentUnlockingVehicleIndex = dataManager()->GetVehicleIndex();
}

void ResourcesManager::SetupUnlockTalentIndex() {
    currentUnlockingTalentIndex = dataManager()->GetTalentIndex();
}

}  // namespace popjoust
