/*
 * Builds games API addresses, starts requests and hands their results back on later frames.
 * SendGet and SendPost queue a request with its callback, and Update looks for a finished entry to
 * complete. A refused address is queued with a null request, so its callback learns of it in the
 * same way as of a network failure. A request sent without a callback is not queued, which leaves
 * the caller only the returned pointer.
 */
#include "services/request_manager.h"

#include "platform/device/device.h"
#include "platform/device/device_info.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(RequestManager, BaseManager) {}

namespace {
// Searching backwards from position 0 can match only at the very start. With an empty base, the
// path "score" becomes "6/score", which fails this test and is refused.
bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
}  // namespace

void RequestManager::SetGamesApi(const std::string& baseUrl) {
    std::string b = baseUrl;
    while (!b.empty() && b.back() == '/')
        b.pop_back();
    // The service's address, or the API base itself (ending in "/v"), both work.
    const bool hasBase = b.size() >= 2 && b.compare(b.size() - 2, 2, "/v") == 0;
    URL_PROD = b.empty() ? "" : hasBase ? b : b + "/v";
}

bool RequestManager::HasApi() {
    return IsWebAddress(DEV_MODE ? URL_DEV : URL_PROD);
}

void RequestManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
}

void RequestManager::Start() {
    engine::Ref<RequestManager> self = this;
    engine::device::RequestAdvertisingIdentifier(
        [self](const std::string& id, bool, const std::string&) {
            // Stored whatever the tracking flag and error say, as long as there is one.
            RequestManager* me = self.Alive();
            // The answer may come after this service is gone, hence the checked reference in place
            // of a captured this.
            if (!me || id.empty()) return;
            if (NovraManager* hub = me->novraManager())
                if (NovraDataManager* data = hub->dataManager()) data->SetAdvertisingId(id);
        });
}

void RequestManager::Update() {
    for (auto it = _requests.begin(); it != _requests.end(); ++it) {
        // Requests in flight are passed over, so a slow one does not hold back a finished one
        // behind it. A null request is not pending and goes on to the failure branch.
        if (it->request && it->request->pending()) continue;
        // Taken out of the list before the callback runs, because the callback may send another
        // request, and that push could move the entries in memory.
        Tracked t = std::move(*it);
        _requests.erase(it);
        if (!t.request || t.request->failed()) {
            std::string error = t.request ? t.request->error() : "no games API address";
            // A failure without error text is described by its status, for example "HTTP 404".
            if (t.request && error.empty()) error = "HTTP " + std::to_string(t.request->status());
            Log("[WebRequest][ERROR] " + t.url + " " + error);
            if (t.action) t.action(std::nullopt);
        } else if (t.action) {
            t.action(t.request->body());
        }
        // The loop has to end here in any case, since erase has invalidated the iterator.
        break;  // one completion a frame
    }
}

std::string RequestManager::GetUrlEmptyStatic(const std::string& path, bool prod) {
    const std::string& base = DEV_MODE && !prod ? URL_DEV : URL_PROD;
    return base + std::to_string(VERSION) + "/" + path;
}

std::string RequestManager::GetUrl(const std::string& path, const std::string& gets) const {
    // The extra text is appended unchanged, so it must bring its own leading "&", as in
    // "&level=3".
    return GetUrlEmpty(path) + "?" + "&game_key=" + GetGameKey() +
           "&game_version=" + GetGameVersion() + "&game_ab_testing=" + GetGameAbTesting() +
           "&device_platform=" + std::to_string(GetDevicePlatform()) +
           "&device_key=" + GetDeviceKey() + "&device_advertising_id=" + GetDeviceAdvertisingId() +
           gets;
}

std::string RequestManager::GetGameKey() const {
    NovraManager* hub = novraManager();
    return hub ? hub->novraConfig.gameNovraId : "";
}
std::string RequestManager::GetGameVersion() const {
    return engine::device::AppVersion();
}
std::string RequestManager::GetGameAbTesting() const {
    NovraManager* hub = novraManager();
    return hub ? hub->PlayerSample() : "";
}
std::string RequestManager::GetDeviceKey() const {
    return engine::device::UniqueIdentifier();
}
std::string RequestManager::GetDeviceAdvertisingId() const {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    return data ? data->GetAdvertisingId() : "";
}

engine::web::RequestPtr RequestManager::SendGet(const std::string& uri, OnComplete action) {
    engine::web::RequestPtr r;
    if (IsWebAddress(uri)) r = engine::web::SceneClient(scene()).Get(uri);
    // Queued even when r is null, so the callback runs from a later Update and not inside this
    // call.
    if (action) _requests.push_back({r, std::move(action), uri});
    Log("[GET] " + uri);
    return r;
}

engine::web::RequestPtr RequestManager::SendPost(const std::string& uri, const std::string& data,
                                                 OnComplete action) {
    engine::web::RequestPtr r;
    if (IsWebAddress(uri))
        r = engine::web::SceneClient(scene()).Post(uri, data,
                                                   {{"Content-Type", "application/json"}});
    if (action) _requests.push_back({r, std::move(action), uri});
    Log("[POST] " + uri + " = " + data);
    return r;
}

// Messages are dropped when there is no hub or its configuration has RequestLogs off.
void RequestManager::Log(const std::string& msg) const {
    NovraManager* hub = novraManager();
    if (hub && hub->novraConfig.LogsOn(RequestLogs)) engine::log::Info("[Orlune - Request]{}", msg);
}

}  // namespace orlune
