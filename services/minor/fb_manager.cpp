/*
 * Starts the social SDK at Awake when an app id is configured, and activates the app once the SDK
 * is initialized: at once if it already was, otherwise from its callback. The SDK's visibility
 * signal sets the time scale to 1 or 0, whatever it was before.
 */
#include "services/minor/fb_manager.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/social_sdk.h"
#include "platform/time/time.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(FBManager, BaseManager) {}

void FBManager::Awake() {
    NovraManager* hub = novraManager();
    if (hub) hub->Register(this);
    if (!hub || hub->novraConfig.FbAppId.empty()) {
        NovraConfig::LogWarning(" FbAppId is empty: the social SDK is not started");
        return;
    }
    _isEnable = true;
    auto& sdk = engine::sdk::SocialSdk::Get();
    if (sdk.IsInitialized()) {
        OnInitialized();
        return;
    }
    // The callback may arrive after this object is gone; the weak reference then makes it do
    // nothing.
    engine::Ref<FBManager> self = this;
    sdk.Init(
        [self] {
            if (FBManager* m = self.Alive()) m->OnInitialized();
        },
        [](bool shown) { engine::Time::SetTimeScale(shown ? 1.0f : 0.0f); });
}

void FBManager::OnInitialized() {
    auto& sdk = engine::sdk::SocialSdk::Get();
    if (sdk.IsInitialized())
        sdk.ActivateApp();
    else
        engine::log::Info("[Orlune] Failed to Initialize the Facebook SDK");
}

}  // namespace orlune
