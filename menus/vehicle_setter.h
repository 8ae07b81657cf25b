#pragma once
// The home screen's vehicle showroom: browsing with wrap-around, the lock badge.
#include <memory>
#include <vector>

#include "core/novra_behaviour.h"
#include "menus/unlock_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class Character;

class VehicleSetter : public NovraBehaviour {
  public:
    /// Binds the arrows.
    void Start() override;

    /// A new level's player: re-applies the stored choice to it.
    void KeepBody(Character* chara);
    /// Stores the fighter and shows entry 0 without storing or applying it.
    void SetCharacter(Character* chara);
    /// Browses one back / forward, wrapping; ignored for 0.5 s after each press.
    void PreviousSkin();
    void NextSkin();
    /// Shows / hides the showroom panel.
    void DisplayVehicle();
    void UndisplayVehicle();

    /// Browsed position (tests, screenshots).
    int currentVehicleIndex() const { return _currentVehicleIndex; }
    bool buttonLocked() const { return _buttonLocked; }

    static constexpr const char* CURRENT_VEHICLE_INDEX = "currentVehicleIndex";

    engine::Ref<engine::SceneObject> vehicleDisplay;
    engine::Ref<engine::Button> bPlay;
    engine::Ref<engine::Button> bLock;
    engine::Ref<engine::Button> bPrev;
    engine::Ref<engine::Button> bNext;
    engine::Ref<engine::Text> displayDescription;
    engine::Ref<engine::Text> displayName;
    bool _buttonLocked = false;
    std::vector<std::shared_ptr<VehicleUnlock>> unlockableVehicles;
    engine::Ref<Character> playerCharacter;
    int _currentVehicleIndex = 0;

  private:
    void Step(int delta);
    void SetTexts();
    void SetLock();
};

}  // namespace popjoust
