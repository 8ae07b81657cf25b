// The cross-promotion answer as the games API sends it: parsed into a promoted game or
// refused, never a crash; a game that parses carries exactly the answer's fields.
#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "services/crosspromo/ad_json.h"
#include "services/crosspromo/utils_ads.h"

namespace {

bool StringOr(const nlohmann::json& j, const char* k, const std::string& got) {
    if (!j.contains(k) || j[k].is_null()) return got.empty();
    return j[k].is_string() && j[k].get<std::string>() == got;
}

// Numbers outside an int's range refuse the whole answer; in range, floats truncate and
// booleans count as 0 or 1, as nlohmann reads them.
bool IntOr(const nlohmann::json& j, const char* k, int got) {
    if (!j.contains(k) || j[k].is_null()) return got == 0;
    const auto& v = j[k];
    if (v.is_boolean()) return got == (v.get<bool>() ? 1 : 0);
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= INT_MAX && static_cast<int>(v.get<uint64_t>()) == got;
    if (v.is_number_integer()) {
        const auto i = v.get<int64_t>();
        return i >= INT_MIN && i <= INT_MAX && static_cast<int>(i) == got;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return d > INT_MIN - 1.0 && d < INT_MAX + 1.0 && static_cast<int>(d) == got;
    }
    return false;
}

// Splits "&a=1&b=2" into its parameters, decoding percent escapes; none on a malformed query.
std::optional<std::vector<std::pair<std::string, std::string>>> Params(const std::string& q) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < q.size()) {
        if (q[at] != '&') return std::nullopt;
        size_t end = q.find('&', at + 1);
        if (end == std::string::npos) end = q.size();
        const std::string part = q.substr(at + 1, end - at - 1);
        const size_t eq = part.find('=');
        if (eq == std::string::npos) return std::nullopt;
        std::string value;
        for (size_t i = eq + 1; i < part.size(); ++i) {
            const char c = part[i];
            if (c == '%') {
                if (i + 2 >= part.size() ||
                    !std::isxdigit(static_cast<unsigned char>(part[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(part[i + 2])))
                    return std::nullopt;
                value += static_cast<char>(std::stoi(part.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else if (c == '=' || c == '#' || c == '?' || c == ' ' ||
                       static_cast<unsigned char>(c) >= 0x80) {
                return std::nullopt;
            } else {
                value += c;
            }
        }
        out.emplace_back(part.substr(0, eq), value);
        at = end;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pj_fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ad = orlune::JsonToObject<orlune::AdJson>(text);
    if (!ad) return 0;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    PJ_FUZZ_CHECK(j.is_object(), "only an object parses");
    PJ_FUZZ_CHECK(StringOr(j, "game_key", ad->game_key), "game_key");
    PJ_FUZZ_CHECK(StringOr(j, "link", ad->link), "link");
    PJ_FUZZ_CHECK(StringOr(j, "video", ad->video), "video");
    PJ_FUZZ_CHECK(StringOr(j, "name", ad->name), "name");
    PJ_FUZZ_CHECK(IntOr(j, "game_id", ad->game_id), "game_id");
    PJ_FUZZ_CHECK(IntOr(j, "video_id", ad->video_id), "video_id");
    PJ_FUZZ_CHECK(IntOr(j, "device_id", ad->device_id), "device_id");

    // The answer's key goes back to the server in the display and click reports' query.
    const auto params = Params(orlune::AdQuery(*ad));
    PJ_FUZZ_CHECK(params && params->size() == 4, "four well-formed parameters");
    PJ_FUZZ_CHECK((*params)[0].first == "ads_game_key" && (*params)[0].second == ad->game_key,
                  "the key comes back unchanged");
    PJ_FUZZ_CHECK((*params)[1].second == std::to_string(ad->game_id), "game id");
    return 0;
}
