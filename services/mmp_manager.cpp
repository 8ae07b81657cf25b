/*
 * Builds the list of enabled attribution wrappers in Awake, then drives them in that order,
 * adjustManager before tenjinManager. Awake has to run before Init, because Init, SendEvent and
 * SetConsent walk only that list and skip a wrapper that is no longer alive.
 */
#include "services/mmp_manager.h"

#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(MmpBaseManager, BaseManager) {}
PJ_REGISTER(MmpManager, BaseManager) {
    t.Field("adjustManager", &MmpManager::adjustManager)
        .Field("tenjinManager", &MmpManager::tenjinManager);
}

void MmpManager::Awake() {
    NovraManager* hub = novraManager();
    // Without a hub the list stays empty, so Init starts nothing yet still raises OnMmpsInit.
    if (!hub) return;
    hub->Register(this);
    if (hub->novraConfig.MmpAdjust && adjustManager) _mmps.push_back(adjustManager);
    if (hub->novraConfig.MmpTenjin && tenjinManager) _mmps.push_back(tenjinManager);
}

void MmpManager::Init() {
    for (auto& m : _mmps)
        if (MmpBaseManager* w = m.Alive()) {
            w->object().SetActive(true);
            w->Init();
        }
    OnMmpsInit.Invoke();
}

void MmpManager::SendEvent(const std::string& eventName) {
    for (auto& m : _mmps)
        if (MmpBaseManager* w = m.Alive()) w->SendEvent(eventName);
}

void MmpManager::SetConsent(bool consent) {
    for (auto& m : _mmps)
        if (MmpBaseManager* w = m.Alive()) w->SetConsent(consent);
}

}  // namespace orlune
