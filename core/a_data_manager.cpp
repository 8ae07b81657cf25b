/*
 * Typed reads and writes over the platform preference store. Calls for a single key pass it
 * through GetKey first, so callers use the bare name and the store sees the decorated one.
 * Booleans travel as integers, and counts go through a tolerant reader that repairs a bad value on
 * the way out without rewriting it.
 */
#include "core/a_data_manager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <set>

#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(ADataManager, NovraBehaviour) {}

namespace {
engine::Prefs& Store() {
    return engine::Prefs::Get();
}
}  // namespace

bool ADataManager::HasKey(const std::string& key) const {
    return Store().HasKey(GetKey(key));
}
void ADataManager::DeleteKey(const std::string& key) {
    Store().DeleteKey(GetKey(key));
}
void ADataManager::DeleteAll(bool forceDeletion) {
    if (forceDeletion) Store().DeleteAll();
}
void ADataManager::ForceSave() {
    Store().Save();
}

int ADataManager::GetCount(const std::string& key, int d, int lo, int hi) const {
    const std::string stored = GetKey(key);
    const std::optional<engine::PrefValue> v = Store().GetValue(stored);
    // Nothing stored is the ordinary case of a first run: the default goes back unlogged and is
    // not clamped to the range.
    if (!v) return d;
    std::optional<int64_t> n;
    std::string shown;
    if (const auto* i = std::get_if<int64_t>(&*v)) {
        n = *i;
        shown = std::to_string(*i);
    } else if (const auto* f = std::get_if<float>(&*v)) {
        // NaN and the infinities leave n empty, which gives the default. The 9e18 bound lies just
        // under the int64 maximum of about 9.22e18, so the cast cannot overflow.
        if (std::isfinite(*f))
            n = static_cast<int64_t>(std::clamp(std::floor(double(*f)), -9e18, 9e18));
        shown = fmt::format("{}", *f);
    } else {
        const std::string& s = std::get<std::string>(*v);
        int64_t parsed = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
        // The whole text must be a number: '12' reads as 12, while '12x' gives the default.
        if (ec == std::errc() && p == s.data() + s.size()) n = parsed;
        shown = "'" + s.substr(0, 40) + "'";
    }
    const int out = n ? static_cast<int>(std::clamp<int64_t>(*n, lo, hi)) : d;
    // Type matters as well as value: a float 3.0 reads as 3 and is still reported, as is an
    // integer 12 clamped to a top of 10.
    const bool clean = n && std::holds_alternative<int64_t>(*v) && *n == out;
    static std::set<std::string> reported;
    if (!clean && reported.insert(stored).second)
        engine::log::Warn("stored {} was {}, which is not a count from {} to {}; it reads as {}",
                          stored, shown, lo, hi, out);
    return out;
}

void ADataManager::IncrementCount(const std::string& key) {
    // A missing or negative count reads as 0, so the next stored value is 1.
    const int n = GetCount(key, 0, 0, INT_MAX);
    SetInt(key, n == INT_MAX ? n : n + 1);
}

int ADataManager::GetInt(const std::string& key, int d) const {
    return Store().GetInt(GetKey(key), d);
}
void ADataManager::SetInt(const std::string& key, int v) {
    Store().SetInt(GetKey(key), v);
}
float ADataManager::GetFloat(const std::string& key, float d) const {
    return Store().GetFloat(GetKey(key), d);
}
void ADataManager::SetFloat(const std::string& key, float v) {
    Store().SetFloat(GetKey(key), v);
}
std::string ADataManager::GetString(const std::string& key, const std::string& d) const {
    return Store().GetString(GetKey(key), d);
}
void ADataManager::SetString(const std::string& key, const std::string& v) {
    Store().SetString(GetKey(key), v);
}
bool ADataManager::GetBool(const std::string& key, bool d) const {
    return GetInt(key, d ? 1 : 0) == 1;
}
void ADataManager::SetBool(const std::string& key, bool v) {
    SetInt(key, v ? 1 : 0);
}

}  // namespace popjoust
