/*
 * Drives the home screen. Awake completes the unlock lists, Start binds the buttons, and the
 * per-frame ticks look after the remove-ads offer and the connection check, both of which pause
 * while a full-screen ad is visible. UnlockTalent is called by the win screen once the game is
 * back in the home state. It starts a routine that moves the saved talent progress on, animates
 * the gauge and, when that is full, stores the unlock and steps to the next talent.
 */
#include "menus/menu_home.h"

#include "services/minor/in_app_manager.h"
#include "services/minor/no_internet_manager.h"
#include "services/settings/setting_manager.h"

#include <algorithm>

#include "core/data_manager.h"
#include "core/game.h"
#include "core/resources_manager.h"
#include "menus/menu_common.h"
#include "menus/talent_setter.h"
#include "menus/vehicle_setter.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"
#include "services/ads_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace popjoust {

PJ_REGISTER(MenuHome, NovraBehaviour) {
    t.Field("bPlay", &MenuHome::bPlay)
        .Field("bSetting", &MenuHome::bSetting)
        .Field("bRemoveAds", &MenuHome::bRemoveAds)
        .Field("vehicleSetter", &MenuHome::vehicleSetter)
        .Field("talentSetter", &MenuHome::talentSetter)
        .Field("ADD", &MenuHome::ADD)
        .Field("iFillMask", &MenuHome::iFillMask)
        .Field("iFill", &MenuHome::iFill)
        .Field("newTalentText", &MenuHome::newTalentText)
        .Field("talentUnlocking", &MenuHome::talentUnlocking)
        .Field("talentDest", &MenuHome::talentDest)
        .Field("talentBegin", &MenuHome::talentBegin);
}

void MenuHome::Awake() {
    NovraBehaviour::Awake();
    // The catalogue's unlock order is the browsing order past the starting entry, unless the
    // scene lists it on its own.
    ResourcesManager* res = resourcesManager();
    if (!res) return;
    // Counting starts at 1 to leave out the starting entry: a browsing list of A, B, C gives the
    // unlock order B, C. A list with one entry or none adds nothing.
    if (res->unlockableVehicles.empty())
        if (VehicleSetter* v = vehicleSetter.Alive())
            for (size_t i = 1; i < v->unlockableVehicles.size(); ++i)
                res->unlockableVehicles.push_back(v->unlockableVehicles[i]);
    if (res->unlockableTalents.empty())
        if (TalentSetter* t = talentSetter.Alive())
            for (size_t i = 1; i < t->talentUnlockList.size(); ++i)
                res->unlockableTalents.push_back(t->talentUnlockList[i]);
}

void MenuHome::Start() {
    if (auto* b = bPlay.Alive()) b->onClick.Add(&object(), [this] { OnPlay(); });
    if (auto* b = bSetting.Alive()) b->onClick.Add(&object(), [this] { OnSetting(); });
    if (auto* b = bRemoveAds.Alive()) b->onClick.Add(&object(), [this] { OnRemoveAds(); });
}

void MenuHome::OnPlay() {
    // The talent is handed over before the interstitial is requested, because the callback that
    // enters play may run at once when there is no advertising service.
    if (TalentSetter* t = talentSetter.Alive()) t->AttributePlayerTalent();
    menus::AfterInterstitial([] {
        if (Game* g = Game::instance()) g->SetState(Game::States::Playing);
    });
}

void MenuHome::OnSetting() {
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    if (orlune::SettingManager* s = hub ? hub->settingManager() : nullptr)
        s->Show();
    else
        engine::log::Warn("settings panel is not available in this build");
}

void MenuHome::OnRemoveAds() {
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    if (!hub) return;
    // Buying is tried in order: the store manager, then the static purchase hook with the
    // configured product id. A warning is logged when neither exists.
    if (orlune::InAppManager* store = hub->inAppManager())
        store->BuyProductIDAdsRemove();
    else if (orlune::AdsManager::buyProduct)
        orlune::AdsManager::buyProduct(hub->novraConfig.InAppRemoveAds);
    else
        engine::log::Warn("store purchase is not available in this build");
}

void MenuHome::Update() {
    orlune::AdsManager* ads = menus::Ads();
    if (ads && ads->IsInterstitialOrRewardedVisible()) return;
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    // The offer needs a configured product id and a data manager that still reports ads as shown;
    // if one is missing the button is hidden.
    bool offer = hub && !hub->novraConfig.InAppRemoveAds.empty() && hub->dataManager() &&
                 hub->dataManager()->GetAdsShow();
    if (auto* b = bRemoveAds.Alive()) b->object().SetActive(offer);
}

void MenuHome::LateUpdate() {
    orlune::AdsManager* ads = menus::Ads();
    if (ads && ads->IsInterstitialOrRewardedVisible()) return;
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    if (orlune::NoInternetManager* n = hub ? hub->noInternetManager() : nullptr) n->CheckInternet();
}

void MenuHome::DisplayPlayButton() {
    if (auto* b = bPlay.Alive()) b->object().SetActive(true);
}

void MenuHome::UndisplayPlayButton() {
    if (auto* b = bPlay.Alive()) b->object().SetActive(false);
}

// Talents are disabled while the gauge plays, and the routine enables them again in its last step.
// With nothing left to unlock no routine starts, so they are enabled here at once.
void MenuHome::UnlockTalent() {
    TalentSetter* setter = talentSetter.Alive();
    if (auto* t = newTalentText.Alive()) t->object().SetActive(false);
    if (setter) setter->DisableTalents();
    // The cast gives null for a missing manager, for no record and for a record of another kind,
    // so one test below covers the three cases.
    auto record = std::dynamic_pointer_cast<TalentUnlock>(
        resourcesManager() ? resourcesManager()->GetTalentToLoad() : nullptr);
    if (!record) {
        menus::SetShown(talentUnlocking.Alive(), false);
        if (setter) setter->EnableTalents();
        return;
    }
    // The routine takes shared ownership of the record, which keeps it valid across the waits even
    // if the manager moves on to another one.
    StartRoutine(ShowTalentGauge(std::move(record)));
}

// The panel comes in, the gauge fills one step (unlocking the talent when full), the panel
// goes out. Hiding the home screen ends it where it is.
engine::Routine MenuHome::ShowTalentGauge(std::shared_ptr<TalentUnlock> record) {
    co_await engine::Wait(0.5);
    if (engine::SceneObject* panel = talentUnlocking.Alive()) {
        panel->SetActive(true);
        // The panel unfolds vertically: its height starts at 0 and grows to 1, while the x and z
        // scales are kept.
        glm::vec3 s = panel->transform().localScale();
        panel->transform().SetLocalScale({s.x, 0.0f, s.z});
        engine::Tween::Scale(panel, {s.x, 1.0f, s.z}, 0.5f).SetEase(engine::Ease::OutBack);
        if (engine::SceneObject* d = talentDest.Alive())
            engine::Tween::LocalMove(panel, d->transform().localPosition(), 0.5f)
                .SetEase(engine::Ease::OutBack);
    }
    if (auto* i = iFill.Alive()) i->SetSprite(record->sprite);
    DataManager* data = dataManager();
    engine::Image* mask = iFillMask.Alive();
    if (!data || !mask) co_return;
    // The mask takes the old progress before the saved value is raised, so that the tween has a
    // distance to show. With 0.5 saved and a step of 0.6 it starts at 0.5, and a new total of 1.1
    // is cut to a target of 1.
    mask->SetFillAmount(data->GetTalentUnlock());
    data->AddTalentUnlock(record->addAmout);
    float target = std::min(data->GetTalentUnlock(), 1.0f);
    co_await engine::WaitForTween(engine::Tween::To(
        &mask->object(), [mask] { return mask->fillAmount; },
        [mask](float v) { mask->SetFillAmount(v); }, target, 1.0f));

    // References are read again after the wait, since the image or the data manager may have gone
    // during the animation.
    engine::Image* m = iFillMask.Alive();
    DataManager* d = dataManager();
    // The exact comparison works because the target is clamped to exactly 1 and the tween is
    // expected to finish on its target. A gauge that stops short skips the unlock and keeps its
    // progress for the next win.
    if (m && d && m->fillAmount == 1.0f) {
        menus::PlaySound("Me_MW_VehicleObtain", false);
        // The key is stored, then the gauge is emptied for the next talent. The index moves before
        // SetupUnlockTalentIndex runs, so the manager is set up after the step, not before it.
        d->SetTalentUnlocked(record->unlockKey);
        d->ResetTalentUnlock();
        d->SetTalentIndex(d->GetTalentIndex() + 1);
        if (resourcesManager()) resourcesManager()->SetupUnlockTalentIndex();
        if (auto* t = newTalentText.Alive()) {
            t->object().SetActive(true);
            t->object().transform().SetLocalScale(glm::vec3(0.0f));
            engine::Tween::ScaleUniform(&t->object(), 1.0f, 0.3f).SetEase(engine::Ease::OutBack);
        }
    }
    co_await engine::Wait(1.0);

    if (engine::SceneObject* p = talentUnlocking.Alive()) {
        glm::vec3 s = p->transform().localScale();
        if (engine::SceneObject* b = talentBegin.Alive())
            engine::Tween::LocalMove(p, b->transform().localPosition(), 0.5f)
                .SetEase(engine::Ease::InBack);
        engine::Tween::Scale(p, {s.x, 0.0f, s.z}, 0.5f).SetEase(engine::Ease::InBack);
    }
    // Talents can be used as soon as the closing tweens have started; nothing waits for their half
    // second.
    if (TalentSetter* t = talentSetter.Alive()) t->EnableTalents();
}

}  // namespace popjoust
