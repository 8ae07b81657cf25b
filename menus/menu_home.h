#pragma once
// The home screen: Play, settings, remove ads, the showroom, the talent panel and the
// talent gauge filled after each return from the win screen.
#include <memory>

#include "core/novra_behaviour.h"
#include "platform/routines/routine.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class VehicleSetter;
class TalentSetter;
class TalentUnlock;

class MenuHome : public NovraBehaviour {
  public:
    MenuHome() { EnableTicks(engine::kTickUpdate | engine::kTickLateUpdate); }
    void Awake() override;
    void Start() override;
    /// Remove-ads button visibility (kept as it is while a full-screen ad shows).
    void Update() override;
    /// After every per-frame update: the connection check (no-internet screen).
    void LateUpdate() override;

    void DisplayPlayButton();
    void UndisplayPlayButton();
    /// Fills the talent gauge one step and unlocks the talent when it is full.
    void UnlockTalent();

    engine::Ref<engine::Button> bPlay;
    engine::Ref<engine::Button> bSetting;
    engine::Ref<engine::Button> bRemoveAds;
    engine::Ref<VehicleSetter> vehicleSetter;
    engine::Ref<TalentSetter> talentSetter;
    float ADD = 0.5f;
    engine::Ref<engine::Image> iFillMask;
    engine::Ref<engine::Image> iFill;
    engine::Ref<engine::Text> newTalentText;
    engine::Ref<engine::SceneObject> talentUnlocking;
    engine::Ref<engine::SceneObject> talentDest;
    engine::Ref<engine::SceneObject> talentBegin;

  private:
    void OnPlay();
    void OnSetting();
    void OnRemoveAds();
    engine::Routine ShowTalentGauge(std::shared_ptr<TalentUnlock> record);
};

}  // namespace popjoust
