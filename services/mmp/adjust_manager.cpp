/*
 * Starts the attribution SDK in its production environment with its log output suppressed, using
 * the token from the hub's configuration.
 */
#include "services/mmp/adjust_manager.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/adjust_sdk.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(AdjustManager, MmpBaseManager) {}

void AdjustManager::Init() {
    NovraManager* hub = novraManager();
    // A missing hub counts as an empty token: the warning is logged and the SDK is not started.
    const std::string token = hub ? hub->novraConfig.MmpAdjustAppToken : "";
    if (token.empty()) {
        engine::log::Warn("[ADJUST] you active adjust but you forget the AppToken");
        return;
    }
    engine::sdk::AdjustSdk::Get().Start(token, engine::sdk::AdjustSdk::Environment::Production,
                                        engine::sdk::AdjustSdk::LogLevel::Suppress);
}

}  // namespace orlune
