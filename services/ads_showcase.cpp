/*
 * Polls every frame until the hub's ads manager has a rewarded ad ready, then opens it once.
 */
#include "services/ads_showcase.h"

#include "platform/reflect/type_registry.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(AdsShowcase, BaseManager) {
    t.Field("watchSeconds", &AdsShowcase::watchSeconds);
}

void AdsShowcase::Update() {
    if (_shown) return;
    NovraManager* hub = novraManager();
    AdsManager* ads = hub ? hub->adsManager() : nullptr;
    // A refused show leaves _shown false, so the next frame retries.
    if (ads && ads->IsRewardBasedVideo()) _shown = ads->ShowRewarded([](bool) {});
}

}  // namespace orlune
