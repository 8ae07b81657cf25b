#include "services/novra_manager.h"

#include "platform/assets/template.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"

namespace orlune {
namespace {
engine::Ref<NovraManager> g_instance;
engine::Ref<NovraManager> g_shared;
}  // namespace

PJ_REGISTER(BaseManager, void) {}
PJ_REGISTER(NovraManager, BaseManager) {}

NovraManager* BaseManager::novraManager() {
    return g_shared.Alive();
}
void BaseManager::SetNovraManager(NovraManager* hub) {
    g_shared = hub;
}

NovraManager* NovraManager::instance() {
    return g_instance.Alive();
}

bool NovraManager::IsTestBuild() {
    return engine::device::IsDevelopmentBuild();
}

void NovraManager::Awake() {
    if (g_instance) {
        // A second hub never survives.
        scene().DestroyImmediate(&object());
        return;
    }
    g_instance = this;
    SetNovraManager(this);
    scene().DontDestroyOnLoad(&object());
    engine::log::Info("[Orlune] NovraManager : Initialize !");
}

void NovraManager::OnDestroy() {
    if (g_instance.Raw() == this) g_instance = nullptr;
    BaseManager::OnDestroy();
}

void NovraManager::OnGameStarted(int level) {
    if (HasGameStarted) return;
    HasGameStarted = true;
    engine::log::Debug("[Orlune] game started, level {}", level);
}

void NovraManager::OnGameFinished(bool levelComplete, float score) {
    if (!HasGameStarted) return;
    HasGameStarted = false;
    engine::log::Debug("[Orlune] game finished, complete={} score={}", levelComplete, score);
}

bool NovraBootstrapper::ExecuteNovraManager() {
    if (NovraManager::instance()) return true;
    engine::SceneObject* hub = engine::Instantiate("NovraManager");
    if (!hub) return false;
    engine::Scene::Current().DontDestroyOnLoad(hub);
    return true;
}

}  // namespace orlune
