#pragma once
// The game's catalogue: which level asset to build next, normal or boss.
#include <memory>
#include <string>
#include <vector>

#include "core/a_resources_manager.h"
#include "platform/assets/template.h"

namespace popjoust {

class ResourcesManager : public AResourcesManager {
  public:
    static constexpr const char* PATH_MAP = "Maps/";
    static constexpr const char* PATH_MAPSBOSS = "MapsBoss/";

    void Awake() override;

    static constexpr const char* PATH_BOSSICONS = "BossIcons/";

    /// The level to build next: a boss level when one is due, else the level for the level number.
    std::shared_ptr<engine::TemplateAsset> GetMap();
    /// The boss level to build next (bosses in order, then random ones).
    std::shared_ptr<engine::TemplateAsset> GetMapBoss();
    /// The first level, played instead of one that cannot be built; it becomes the level kept
    /// for retries.
    std::shared_ptr<engine::TemplateAsset> GetFallbackMap();

    /// Path of the next boss's icon: "BossIcons/BossIcon<n>", or "BossIcons/BossIconRandom"
    /// once every boss has been beaten.
    std::string GetBossIconPath() const;
    /// The next boss's icon as the given image type; none (an empty image) when missing.
    template <class Sprite>
    std::shared_ptr<Sprite> GetBossIcon() const {
        return Load<Sprite>(GetBossIconPath());
    }

    /// Unlock list entries: the unlock records (`VehicleUnlock`, `TalentUnlock`,
    /// menus/unlock_records.h), held as plain assets so the catalogue needs no menu type.
    using UnlockEntry = std::shared_ptr<engine::Asset>;
    /// The next vehicle to unlock (stored position), or none once all are unlocked.
    UnlockEntry GetVehicleToLoad() const;
    /// The next talent to unlock, or none.
    UnlockEntry GetTalentToLoad() const;
    /// Copies the stored unlock positions (after the screens advance them).
    void SetupUnlockVehicleIndex();
    void SetupUnlockTalentIndex();

    /// Designer-set; the level selection does not consult it.
    std::shared_ptr<engine::TemplateAsset> forceMap;
    std::vector<UnlockEntry> unlockableVehicles;
    std::vector<UnlockEntry> unlockableTalents;

    int ignoreFirstMapRandom = 0;
    int numberMaps = 1;
    int numberMapsBoss = 0;
    int currentUnlockingVehicleIndex = 0;
    int currentUnlockingTalentIndex = 0;
    /// Level assets picked and still to be won (templates, not instances).
    std::shared_ptr<engine::TemplateAsset> mapLast;
    std::shared_ptr<engine::TemplateAsset> mapLastBoss;

  private:
    std::shared_ptr<engine::TemplateAsset> _GetMap(int num);
    std::shared_ptr<engine::TemplateAsset> _GetMapBoss(int num);
    std::vector<std::shared_ptr<engine::TemplateAsset>> _maps;
    std::vector<std::shared_ptr<engine::TemplateAsset>> _mapsBoss;

  public:
    /// Boss levels loaded so far, by index (tests).
    const std::vector<std::shared_ptr<engine::TemplateAsset>>& cachedBossMaps() const {
        return _mapsBoss;
    }
};

}  // namespace popjoust
