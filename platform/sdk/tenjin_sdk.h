#pragma once
// Second attribution SDK (simulated): an instance per API key, customer user id, connect,
// deferred deep link, named events, opt-in/out; its journal is "attribution_tenjin.jsonl".
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine::sdk {

class TenjinSdk {
  public:
    using DeeplinkHandler = std::function<void(const std::map<std::string, std::string>&)>;
    virtual ~TenjinSdk() = default;

    /// The instance for `apiKey` (one per run), or null when the key is empty.
    static TenjinSdk* GetInstance(const std::string& apiKey);
    /// Replaces the factory (a platform binding, or a test double); null restores the simulation.
    static void Install(std::function<std::unique_ptr<TenjinSdk>(const std::string&)> factory);

    virtual void SetCustomerUserId(const std::string& id) = 0;
    virtual void Connect() = 0;
    /// The handler gets the install's attribution answer on the main thread (Pump).
    virtual void GetDeferredDeeplink(DeeplinkHandler handler) = 0;
    /// Lets the SDK follow the ad-mediation SDK's impression revenue.
    virtual void SubscribeAppLovinImpressions() = 0;
    virtual void SendEvent(const std::string& name) = 0;
    virtual void OptIn() = 0;
    virtual void OptOut() = 0;
};

}  // namespace engine::sdk
