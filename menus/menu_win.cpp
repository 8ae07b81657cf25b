/*
 * Runs the win screen and the saved progress that a win moves on. OnEnable advances the count
 * towards the next boss, while Display starts the routine that fills the vehicle gauge and grants
 * the vehicle once it is full. A gauge short of full brings in the Get now button, whose rewarded
 * ad completes it through UnlockNow. Next returns home and starts the talent gauge there.
 */
#include "menus/menu_win.h"

#include <algorithm>
#include <cmath>

#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "menus/menu_common.h"
#include "menus/menu_home.h"
#include "menus/unlock_records.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace popjoust {

PJ_REGISTER(MenuWin, NovraBehaviour) {
    t.Field("bNext", &MenuWin::bNext)
        .Field("bGetNow", &MenuWin::bGetNow)
        .Field("ADD", &MenuWin::ADD)
        .Field("iFillBack", &MenuWin::iFillBack)
        .Field("iFill", &MenuWin::iFill)
        .Field("tFill", &MenuWin::tFill)
        .Field("vehicleUnlocking", &MenuWin::vehicleUnlocking);
}

std::string MenuWin::PercentText(float fill) {
    // A damaged gauge (not a number) reads as empty rather than as garbage.
    if (!std::isfinite(fill)) fill = 0.0f;
    // Truncated, not rounded, so a nearly full gauge does not claim to be complete: 0.999 reads
    // 99%.
    return std::to_string(static_cast<int>(std::trunc(fill * 100.0f))) + "%";
}

void MenuWin::Start() {
    if (auto* b = bNext.Alive())
        b->onClick.Add(&object(), [] {
            menus::AfterInterstitial([] {
                Game* g = Game::instance();
                if (!g) return;
                // The home state has to come first: UnlockTalent starts a routine on the home
                // screen, and hiding that screen ends such a routine.
                g->SetState(Game::States::Home);
                if (MenuHome* h = g->menuHome.Alive()) h->UnlockTalent();
            });
        });
    if (auto* b = bGetNow.Alive())
        b->onClick.Add(&object(), [this] {
            // One callback serves both paths. Without an advertising service it is told that
            // nothing was earned, so the press unlocks nothing.
            auto granted = [this](bool earned) {
                if (earned) UnlockNow();
            };
            if (orlune::AdsManager* ads = menus::Ads())
                ads->ShowRewarded(granted);
            else
                granted(false);
        });
}

void MenuWin::OnEnable() {
    menus::PlaySound("Me_MW_WinJingle", false);
    Game* g = game();
    Map* m = g ? g->map.Alive() : nullptr;
    DataManager* data = dataManager();
    // A boss level is one with a boss, as the HUD tells it; the map type is the author's label.
    bool boss = m && static_cast<bool>(m->bossCharacter);
    if (!boss && data) {
        // A negative stored count is treated as 0 before the win is added. A count already at
        // STEP_BEFORE_BOSS goes one past it, which marks the boss as ready and starts again at 0.
        // A win against a boss leaves the count alone.
        int next = std::max(0, data->GetInt("NextBoss", 0)) + 1;
        data->SetInt("NextBoss", next);
        if (next > Game::STEP_BEFORE_BOSS) {
            data->SetBool("BossReady", true);
            data->SetInt("NextBoss", 0);
        }
    }
    _bonusBoss = boss;
}

void MenuWin::Update() {
    if (auto* t = tFill.Alive())
        if (auto* f = iFill.Alive()) t->SetText(PercentText(f->fillAmount));
}

void MenuWin::Display() {
    // The panel is hidden ahead of the base Display, so a panel left open by the last win does not
    // flash up; the routine shows it a second later.
    menus::SetShown(vehicleUnlocking.Alive(), false);
    NovraBehaviour::Display();
    HideBt(bNext.Alive());
    HideBt(bGetNow.Alive());
    StartRoutine(ShowVehicleGauge());
}

engine::Routine MenuWin::ShowVehicleGauge() {
    co_await engine::Wait(1.0);
    DataManager* data = dataManager();
    // Written as a negated comparison so that a value that is not a number is reset too, along
    // with a full gauge. A value such as 0.4 is kept.
    if (data && !(data->GetVehicleUnlock() < 1.0f)) data->ResetVehicleUnlock();
    menus::SetShown(vehicleUnlocking.Alive(), true);
    co_await UnlockVehicle();
}

// Animates the gauge from its present fill to the target over 2 s. Without an image the handle is
// empty, and callers check IsSet before waiting on it.
engine::TweenHandle MenuWin::FillTo(float target) {
    engine::Image* fill = iFill.Alive();
    if (!fill) return {};
    return engine::Tween::To(
        &fill->object(), [fill] { return fill->fillAmount; },
        [fill](float v) { fill->SetFillAmount(v); }, target, 2.0f);
}

// Shared by the normal fill and the rewarded one. The index moves before SetupUnlockVehicleIndex,
// so the manager is set up for the vehicle after this one.
void MenuWin::GrantVehicle(const VehicleUnlock& record) {
    DataManager* d = dataManager();
    if (!d) return;
    d->SetVehicleUnlocked(record.unlockKey);
    d->ResetVehicleUnlock();
    d->SetVehicleIndex(d->GetVehicleIndex() + 1);
    if (resourcesManager()) resourcesManager()->SetupUnlockVehicleIndex();
}

engine::Routine MenuWin::UnlockVehicle() {
    HideBt(bNext.Alive());
    HideBt(bGetNow.Alive());
    auto record = std::dynamic_pointer_cast<VehicleUnlock>(
        resourcesManager() ? resourcesManager()->GetVehicleToLoad() : nullptr);
    DataManager* data = dataManager();
    // With no vehicle left to win the gauge has no purpose, so the panel goes and Next comes in
    // alone to keep the player from being stuck.
    if (!record || !data) {
        menus::SetShown(vehicleUnlocking.Alive(), false);
        if (auto* b = bNext.Alive()) ScaleUp(&b->object(), 1.0f);
        co_return;
    }
    menus::SetShown(vehicleUnlocking.Alive(), true);
    if (auto* i = iFillBack.Alive()) i->SetSprite(record->sprite);
    if (auto* i = iFill.Alive()) {
        i->SetSprite(record->sprite);
        i->SetFillAmount(data->GetVehicleUnlock());
    }
    // The image already holds the old value, so the stored one can move first. With 0.4 saved and
    // a step of 0.3 the gauge runs from 0.4 to 0.7.
    data->AddVehicleUnlock(record->addAmout);
    if (engine::TweenHandle fill = FillTo(std::min(data->GetVehicleUnlock(), 1.0f)); fill.IsSet())
        co_await engine::WaitForTween(fill);

    if (auto* b = bNext.Alive()) ScaleUp(&b->object(), 1.0f);
    engine::Image* fill = iFill.Alive();
    // Next is offered in both cases; Get now joins it only when the gauge is missing or not full.
    // The equality holds because the target is clamped to exactly 1.
    if (!fill || fill->fillAmount != 1.0f) {
        if (auto* b = bGetNow.Alive()) ScaleUp(&b->object(), 1.0f);
        co_return;
    }
    menus::PlaySound("Me_MW_VehicleObtain", false);
    GrantVehicle(*record);
}

void MenuWin::UnlockNow() {
    StartRoutine(UnlockNowSteps());
}

engine::Routine MenuWin::UnlockNowSteps() {
    HideBt(bNext.Alive());
    HideBt(bGetNow.Alive());
    auto record = std::dynamic_pointer_cast<VehicleUnlock>(
        resourcesManager() ? resourcesManager()->GetVehicleToLoad() : nullptr);
    DataManager* data = dataManager();
    // The offer only shows while a vehicle is left; a stale press after the last one unlocks
    // nothing and just lets the player go on.
    if (!record || !data) {
        if (auto* b = bNext.Alive()) ScaleUp(&b->object(), 1.0f);
        co_return;
    }
    if (auto* i = iFill.Alive()) i->SetFillAmount(data->GetVehicleUnlock());
    // A whole gauge is added whatever was saved: 0.3 becomes 1.3, and the clamp below makes the
    // target 1.
    data->AddVehicleUnlock(1.0f);
    if (engine::TweenHandle fill = FillTo(std::min(data->GetVehicleUnlock(), 1.0f)); fill.IsSet())
        co_await engine::WaitForTween(fill);

    if (auto* b = bNext.Alive()) ScaleUp(&b->object(), 1.0f);
    // Unlike UnlockVehicle, this does not look at the image: the reward has been earned, so a
    // missing gauge must not hold the vehicle back.
    GrantVehicle(*record);
}

// Brings a button back from the zero scale set by HideBt, then gives it a short punch once the
// growth ends. A null object is ignored.
void MenuWin::ScaleUp(engine::SceneObject* rectTransform, float scale) {
    if (!rectTransform) return;
    engine::Tween::ScaleUniform(rectTransform, scale, 0.15f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([rectTransform] {
            engine::Tween::PunchScale(rectTransform, glm::vec3(0.25f), 0.15f, 1, 1.0f);
        });
}

// Hides by scale and leaves the object active, so ScaleUp can bring it back without activating it.
void MenuWin::HideBt(engine::Button* bt) {
    if (bt) bt->object().transform().SetLocalScale(glm::vec3(0.0f));
}

}  // namespace popjoust
