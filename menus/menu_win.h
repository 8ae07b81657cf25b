#pragma once
// The win screen: boss cadence, the vehicle-unlock gauge, the rewarded unlock and Next.
#include "core/novra_behaviour.h"
#include "platform/routines/routine.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class VehicleUnlock;

class MenuWin : public NovraBehaviour {
  public:
    MenuWin() { EnableTicks(engine::kTickUpdate); }
    void Start() override;
    /// Jingle and boss cadence, at every showing.
    void OnEnable() override;
    /// Percentage text of the gauge.
    void Update() override;
    /// Shows the screen and starts the gauge sequence 1 s later.
    void Display() override;
    /// One gauge step for the next vehicle; unlocks it when the gauge is full.
    engine::Routine UnlockVehicle();
    /// Fills the gauge at once and unlocks the vehicle (after a rewarded ad).
    void UnlockNow();

    /// The percentage text for a fill (truncated towards zero).
    static std::string PercentText(float fill);

    engine::Ref<engine::Button> bNext;
    engine::Ref<engine::Button> bGetNow;
    float ADD = 0.5f;
    engine::Ref<engine::Image> iFillBack;
    engine::Ref<engine::Image> iFill;
    engine::Ref<engine::Text> tFill;
    engine::Ref<engine::SceneObject> vehicleUnlocking;
    bool _bonusBoss = false;

  private:
    void ScaleUp(engine::SceneObject* rectTransform, float scale);
    void HideBt(engine::Button* bt);
    /// The gauge's fill tween, none without a gauge.
    engine::TweenHandle FillTo(float target);
    engine::Routine ShowVehicleGauge();
    engine::Routine UnlockNowSteps();
    /// Stores the vehicle as won and moves on to the next one.
    void GrantVehicle(const VehicleUnlock& record);
};

}  // namespace popjoust
