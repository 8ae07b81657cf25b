#pragma once
// Wrapper of the second attribution SDK: customer user id, deferred deep link, named events,
// opt-in/out. The API key is read from settings and never written to logs.
#include <functional>
#include <map>
#include <string>

#include "services/analytics_manager.h"
#include "services/mmp_manager.h"

namespace engine::sdk {
class TenjinSdk;
}

namespace orlune {

/// The install's attribution as the second SDK answered it; every analytics session carries it.
using TenjinData = AnalyticsManager::TenjinData;

/// Second attribution SDK: customer user id, deferred deep link, named events, opt-in/out.
class TenjinManager : public MmpBaseManager {
  public:
    /// Settings asset holding {"apiKey": "..."} (32 upper-case letters and digits).
    static constexpr const char* KEY_ASSET = "Orlune/TenjinSettings";
    /// Environment variable that, when set, gives the API key instead of the asset.
    static constexpr const char* KEY_ENV = "PJ_TENJIN_API_KEY";

    void Init() override;
    void SendEvent(const std::string& eventName) override;
    void SetConsent(bool consent) override;
    /// Fills tenjinData from the SDK's answer.
    void DeferredDeeplinkCallback(const std::map<std::string, std::string>& data);
    /// The SDK has been started.
    bool started() const { return _tenjin != nullptr; }

    void Awake() override;

    /// Replaces the requests service's device key as the customer user id (tests, tools).
    static std::function<std::string()>& DeviceKeyProvider();

    TenjinData tenjinData;

  private:
    static std::string ApiKey();
    static std::string KeyFromAsset();
    engine::sdk::TenjinSdk* _tenjin = nullptr;
};

}  // namespace orlune
