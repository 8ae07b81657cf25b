/*
 * Shows or hides one screen from the network state and the ads setting. Awake hides it, and
 * nothing here polls: callers must repeat CheckInternet to follow changes.
 */
#include "services/minor/no_internet_manager.h"

#include "platform/reflect/type_registry.h"
#include "platform/web/web.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(NoInternetManager, BaseManager) {
    t.Field("canvas", &NoInternetManager::canvas);
}

void NoInternetManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    if (engine::SceneObject* c = canvas.Alive()) c->SetActive(false);
}

void NoInternetManager::CheckInternet() {
    engine::SceneObject* c = canvas.Alive();
    if (!c) return;
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    // Without a data manager ads count as shown, so an offline device still gets the screen.
    const bool adsShown = !data || data->GetAdsShow();
    const bool show = adsShown && !engine::web::IsReachable();
    if (c->activeSelf() != show) c->SetActive(show);
}

}  // namespace orlune
