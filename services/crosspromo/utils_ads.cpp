/*
 * Turns the promoted game held by the shared box into request URLs, and the server's JSON answer
 * back into an AdJson. RequestAd() passes the parsed answer to its callback and does not store it
 * in the box; DisplayAd() and ClickAd() send a request and ignore the answer.
 */
#include "services/crosspromo/utils_ads.h"

#include <fmt/format.h>

#include <climits>
#include <cstdint>

#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "services/crosspromo/ads.h"
#include "services/novra_manager.h"
#include "services/request_manager.h"

namespace orlune {

PJ_REGISTER(UtilsAds, BaseManager) {}

template <>
std::optional<AdJson> JsonToObject<AdJson>(const std::string& str) {
    std::string error;
    auto j = engine::json::ParseOrDiscarded(str, error);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    AdJson a;
    try {
        auto str_of = [&](const char* k, std::string& out) {
            // A missing or null key leaves the default; a value that is not a string throws, and
            // the catch below turns that into no result.
            if (j.contains(k) && !j[k].is_null()) out = j[k].get<std::string>();
        };
        // A number an int cannot hold refuses the answer like any other wrong type does.
        auto int_of = [&](const char* k, int& out) {
            if (!j.contains(k) || j[k].is_null()) return true;
            const nlohmann::json& v = j[k];
            // Unsigned is tested first because is_number_integer() is also true for unsigned
            // values: 18446744073709551615 read as int64_t would become -1 and pass the range
            // check.
            if (v.is_number_unsigned()) {
                if (v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) return false;
            } else if (v.is_number_integer()) {
                const auto i = v.get<int64_t>();
                if (i < INT_MIN || i > INT_MAX) return false;
            } else if (v.is_number_float()) {
                const double d = v.get<double>();
                // The bounds allow for truncation toward zero: 2147483647.9 passes and becomes
                // 2147483647, while 2147483648.0 is refused.
                if (!(d > INT_MIN - 1.0 && d < INT_MAX + 1.0)) return false;
            }
            out = v.get<int>();
            return true;
        };
        str_of("game_key", a.game_key);
        if (!int_of("game_id", a.game_id) || !int_of("video_id", a.video_id) ||
            !int_of("device_id", a.device_id))
            return std::nullopt;
        str_of("link", a.link);
        str_of("video", a.video);
        str_of("name", a.name);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return a;
}

std::string AdQuery(const AdJson& a) {
    std::string key;
    // Works on bytes, unsigned so that those above 127 format as two hex digits. A key "a&b c"
    // becomes "a%26b%20c".
    for (unsigned char c : a.game_key) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            key += static_cast<char>(c);
        else
            key += fmt::format("%{:02X}", c);
    }
    return "&ads_game_key=" + key + "&ads_game_id=" + std::to_string(a.game_id) +
           "&ads_device_id=" + std::to_string(a.device_id) +
           "&ads_video_id=" + std::to_string(a.video_id);
}

std::string UtilsAds::GetUrl(const std::string& action) const {
    NovraManager* hub = novraManager();
    RequestManager* rq = hub ? hub->requestManager() : nullptr;
    Ads* box = crossPromo();
    const std::string extra = box && box->ad ? AdQuery(*box->ad) : "";
    return rq ? rq->GetUrl("ads/" + action, extra) : "";
}

void UtilsAds::RequestAd(OnComplete action) {
    NovraManager* hub = novraManager();
    RequestManager* rq = hub ? hub->requestManager() : nullptr;
    // On this early return `action` is not called, so a caller cannot count on an answer. Once a
    // request is sent, a failed one reaches `action` as no game.
    if (!hub || hub->novraConfig.gameNovraId.empty() || !rq) return;
    rq->SendGet(GetUrl("request"), [action](const std::optional<std::string>& text) {
        if (!action) return;
        action(text ? JsonToObject<AdJson>(*text) : std::nullopt);
    });
}

void UtilsAds::DisplayAd() {
    NovraManager* hub = novraManager();
    if (RequestManager* rq = hub ? hub->requestManager() : nullptr) rq->SendGet(GetUrl("display"));
}

void UtilsAds::ClickAd() {
    NovraManager* hub = novraManager();
    if (RequestManager* rq = hub ? hub->requestManager() : nullptr) rq->SendGet(GetUrl("click"));
}

}  // namespace orlune
