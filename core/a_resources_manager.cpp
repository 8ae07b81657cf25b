#include "core/a_resources_manager.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(AResourcesManager, NovraBehaviour) {}

void AResourcesManager::Update() {
    if (_needUnload) {
        _needUnload = false;
        engine::AssetDb::Get().RequestRelease();
    }
}

nlohmann::json AResourcesManager::LoadJson(const std::string& file) {
    auto text = Load<engine::TextAsset>(file);
    if (!text) {
        engine::log::Info("[JSON]: {} not found !", file);
        return nullptr;
    }
    auto j = nlohmann::json::parse(text->text, nullptr, false);
    if (j.is_discarded()) {
        engine::log::Error("[JSON]: {} is not valid JSON", file);
        return nullptr;
    }
    return j;
}

void AResourcesManager::DebugLog(const std::string& message) const {
    // The loader category of the services configuration comes with the configuration
    // record; until then loader logs follow the build kind.
    if (IsTestBuild()) engine::log::Info("[Orlune - Ressource Loader] {}", message);
}

void AResourcesManager::LogLoaded(const std::string& path, size_t count, const char* type) const {
    DebugLog("[" + path + "] : " + std::to_string(count) + " " + type + " load !");
}

}  // namespace popjoust
