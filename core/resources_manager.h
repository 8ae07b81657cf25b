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

    /// The level to build next: a boss level when one is due, else the level for the level number.
    std::shared_ptr<engine::TemplateAsset> GetMap();
    std::shared_ptr<engine::TemplateAsset> GetMapBoss();

    int ignoreFirstMapRandom = 0;
    int numberMaps = 1;
    int numberMapsBoss = 0;
    int currentUnlockingVehicleIndex = 0;
    int currentUnlockingTalentIndex = 0;
    /// Level assets picked and not yet won (templates, not instances).
    std::shared_ptr<engine::TemplateAsset> mapLast;
    std::shared_ptr<engine::TemplateAsset> mapLastBoss;

  private:
    std::shared_ptr<engine::TemplateAsset> _GetMap(int num);
    std::shared_ptr<engine::TemplateAsset> _GetMapBoss(int num);
    std::vector<std::shared_ptr<engine::TemplateAsset>> _maps;
    std::vector<std::shared_ptr<engine::TemplateAsset>> _mapsBoss;
};

}  // namespace popjoust
