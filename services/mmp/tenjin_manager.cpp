/*
 * Starts the attribution SDK, forwards events and consent to it, and keeps the campaign data of
 * its deferred deep-link answer for analytics. Init obtains the SDK instance and must come first:
 * until it succeeds, SendEvent and SetConsent do nothing. The answer arrives later through a
 * callback and fills tenjinData, which analytics reads through the hook set in Awake.
 */
#include "services/mmp/tenjin_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/tenjin_sdk.h"
#include "services/novra_manager.h"
#include "services/request_manager.h"

namespace orlune {

PJ_REGISTER(TenjinManager, MmpBaseManager) {}

void TenjinManager::Awake() {
    // Analytics sessions carry whatever the deep-link answer has filled in so far.
    engine::Ref<TenjinManager> self = this;
    // Gives a copy of the data as it is at the call, or a default one once this object is gone.
    AnalyticsManager::tenjinProvider = [self] {
        TenjinManager* m = self.Alive();
        return m ? m->tenjinData : TenjinData{};
    };
}

// Returned by reference so that a caller can install its own source of the user id. It starts
// empty, which leaves Init to use the request manager's device key.
std::function<std::string()>& TenjinManager::DeviceKeyProvider() {
    static std::function<std::string()> f;
    return f;
}

std::string TenjinManager::ApiKey() {
    // A key given to the process (CI, a device build's secrets) wins over the settings asset;
    // an empty one turns the development key of the asset off.
    std::string key;
    if (const char* env = std::getenv(KEY_ENV))
        key = env;
    else
        key = KeyFromAsset();
    // The check just warns: a malformed key is still returned and used. One lower-case letter or a
    // length of 31 is enough to fail it. The casts matter because the character tests are
    // undefined for negative char values.
    const bool wellFormed = key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c)) ||
                                       std::isupper(static_cast<unsigned char>(c));
                            });
    if (!key.empty() && !wellFormed)
        engine::log::Warn("[TENJIN] the API key is not 32 upper-case letters and digits");
    return key;
}

std::string TenjinManager::KeyFromAsset() {
    auto asset = engine::AssetDb::Get().Load<engine::TextAsset>(KEY_ASSET);
    if (!asset) return "";
    std::string error;
    nlohmann::json j = engine::json::ParseOrDiscarded(asset->text, error);
    if (!error.empty()) engine::log::Error("[TENJIN] {}: {}", KEY_ASSET, error);
    // The order of the tests matters: the key is looked up once j is known to be an object, and
    // the type test keeps get from throwing.
    if (!j.is_object() || !j.contains("apiKey") || !j["apiKey"].is_string()) {
        engine::log::Error("[TENJIN] {}: \"apiKey\" must be a string", KEY_ASSET);
        return "";
    }
    return j["apiKey"].get<std::string>();
}

void TenjinManager::Init() {
    // The instance is kept, so a repeated Init does not read the key again.
    if (!_tenjin) _tenjin = engine::sdk::TenjinSdk::GetInstance(ApiKey());
    if (!_tenjin) {
        engine::log::Warn("[TENJIN] you active tenjin but you forget the API key");
        return;
    }
    NovraManager* hub = novraManager();
    // The user id is set before Connect so that it is in place when the connection opens. An
    // installed provider wins over the request manager; with neither, no id is set.
    if (auto& key = DeviceKeyProvider())
        _tenjin->SetCustomerUserId(key());
    else if (RequestManager* r = hub ? hub->requestManager() : nullptr)
        _tenjin->SetCustomerUserId(r->GetDeviceKey());
    _tenjin->Connect();
    engine::Ref<TenjinManager> self = this;
    _tenjin->GetDeferredDeeplink([self](const std::map<std::string, std::string>& data) {
        if (TenjinManager* m = self.Alive()) m->DeferredDeeplinkCallback(data);
    });
    _tenjin->SubscribeAppLovinImpressions();
}

void TenjinManager::SendEvent(const std::string& eventName) {
    if (_tenjin) _tenjin->SendEvent(eventName);
}

void TenjinManager::SetConsent(bool consent) {
    if (!_tenjin) return;
    if (consent)
        _tenjin->OptIn();
    else
        _tenjin->OptOut();
}

void TenjinManager::DeferredDeeplinkCallback(const std::map<std::string, std::string>& data) {
    tenjinData.is_init = true;
    // Pairs each answer key with the member it fills, so a new text field needs one more row. A
    // key absent from the answer leaves its member as it was.
    const std::pair<const char*, std::optional<std::string> TenjinData::*> fields[] = {
        {"advertising_id", &TenjinData::advertising_id},
        {"ad_network", &TenjinData::ad_network},
        {"campaign_id", &TenjinData::campaign_id},
        {"campaign_name", &TenjinData::campaign_name},
        {"site_id", &TenjinData::site_id},
        {"referrer", &TenjinData::referrer},
        {"deferred_deeplink_url", &TenjinData::deferred_deeplink_url},
    };
    for (auto& [key, member] : fields)
        if (auto it = data.find(key); it != data.end()) tenjinData.*member = it->second;
    // An absent key gives false, and so does text other than "true" in whatever case: "True"
    // counts, "1" does not. Unlike the text fields, both flags are overwritten by each answer.
    auto isTrue = [&data](const char* key) {
        auto it = data.find(key);
        if (it == data.end()) return false;
        std::string v = it->second;
        std::transform(v.begin(), v.end(), v.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return v == "true";
    };
    tenjinData.clicked_tenjin_link = isTrue("clicked_tenjin_link");
    tenjinData.is_first_session = isTrue("is_first_session");
}

}  // namespace orlune
