#pragma once
// Designer-set unlock records: one file per vehicle ("Unlocks/Vehicles/X.vehicle.json")
// and per talent ("Unlocks/Talents/X.talent.json").
#include <memory>
#include <string>

#include "fighters/talent.h"
#include "platform/assets/asset.h"
#include "platform/render/sprite.h"

namespace popjoust {

/// One unlockable vehicle: showroom texts and the win-screen gauge.
class VehicleUnlock : public engine::Asset {
  public:
    std::shared_ptr<engine::Sprite> sprite;
    /// Progress key written true when the vehicle unlocks.
    std::string unlockKey;
    /// Gauge step per win while this vehicle is the target.
    float addAmout = 0.25f;
    /// Translation keys of the showroom name and description.
    std::string skillName;
    std::string skillDescription;
};

/// One unlockable talent: its button texts and the home-screen gauge.
class TalentUnlock : public engine::Asset {
  public:
    std::shared_ptr<engine::Sprite> sprite;
    std::string unlockKey;
    float addAmout = 0.34f;
    /// Translation keys of the button name and description.
    std::string talentName;
    std::string talentDescription;
    Talent talent = Talent::Default;
};

}  // namespace popjoust
