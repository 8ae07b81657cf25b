/*
 * Connects the rating package to the game: Start hands it the app ids, a won level asks for the
 * popup, and the ads service can ask whether it is on screen. The configuration flag gates the
 * setup and the after-level request, but not a direct Show.
 */
#include "services/minor/rate_manager.h"

#include "platform/reflect/type_registry.h"
#include "platform/sdk/rating_popup.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(RateManager, BaseManager) {}

void RateManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    // Interstitials wait while the popup is on screen.
    engine::Ref<RateManager> self = this;
    // Once this object is gone the hook answers false, so it no longer holds interstitials back.
    AdsManager::isRatingPopupVisible = [self] {
        RateManager* m = self.Alive();
        return m && m->IsShow();
    };
}

void RateManager::Start() {
    NovraManager* hub = novraManager();
    if (hub && hub->novraConfig.RateBoxShow)
        engine::sdk::RatingPopup::Get().Configure(hub->novraConfig.appleId,
                                                  NovraConfig::GetAndroidId());
}

bool RateManager::IsShow() const {
    return engine::sdk::RatingPopup::Get().IsShowing();
}

void RateManager::Show(bool force) {
    engine::sdk::RatingPopup::Get().Show(force);
}

void RateManager::OnGameFinished(bool levelComplete) {
    NovraManager* hub = novraManager();
    // Passing false leaves the package's display rules in force, so a win requests the popup
    // without guaranteeing it.
    if (levelComplete && hub && hub->novraConfig.RateBoxShow) Show(false);
}

}  // namespace orlune
