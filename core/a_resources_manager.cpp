/*
 * Carries out the deferred asset release, reads JSON text assets and writes the loader's log
 * lines. A release request only sets a flag, which the next Update turns into one call to the
 * asset database.
 */
#include "core/a_resources_manager.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(AResourcesManager, NovraBehaviour) {}

void AResourcesManager::Update() {
    if (_needUnload) {
        // Cleared before the call, so a request raised during the release is kept for the next
        // frame.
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
    std::string error;
    auto j = engine::json::ParseOrDiscarded(text->text, error);
    if (j.is_discarded()) {
        engine::log::Error("[JSON]: {}: {}", file, error);
        // Malformed text and a missing asset both come back as null JSON, so callers test for null
        // and only the log tells them apart.
        return nullptr;
    }
    return j;
}

void AResourcesManager::DebugLog(const std::string& message) const {
    if (s_activeLogs & LOG_RESOURCES) engine::log::Info("[Orlune - Ressource Loader] {}", message);
}

std::string AResourcesManager::ShortTypeName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    // The name is copied before the demangler's malloc buffer is freed; if demangling fails, the
    // mangled name is used.
    std::string name = status == 0 && d ? d : t.name();
    std::free(d);
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void AResourcesManager::LogLoaded(const std::string& path, size_t count,
                                  const std::string& type) const {
    DebugLog("[" + path + "] : " + std::to_string(count) + " " + type + " load !");
}

}  // namespace popjoust
