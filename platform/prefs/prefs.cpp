#include "platform/prefs/prefs.h"

#include <nlohmann/json.hpp>

namespace engine {

Prefs& Prefs::Get() {
    static Prefs p;
    return p;
}
bool Prefs::Open(const std::string&) {
    return true;
}
int Prefs::GetInt(const std::string& k, int d) const {
    auto it = values_.find(k);
    return it != values_.end() && std::holds_alternative<int>(it->second)
               ? std::get<int>(it->second)
               : d;
}
void Prefs::SetInt(const std::string& k, int v) {
    values_[k] = v;
}
float Prefs::GetFloat(const std::string& k, float d) const {
    auto it = values_.find(k);
    return it != values_.end() && std::holds_alternative<float>(it->second)
               ? std::get<float>(it->second)
               : d;
}
void Prefs::SetFloat(const std::string& k, float v) {
    values_[k] = v;
}
std::string Prefs::GetString(const std::string& k, const std::string& d) const {
    auto it = values_.find(k);
    return it != values_.end() && std::holds_alternative<std::string>(it->second)
               ? std::get<std::string>(it->second)
               : d;
}
void Prefs::SetString(const std::string& k, const std::string& v) {
    values_[k] = v;
}
bool Prefs::HasKey(const std::string& k) const {
    return values_.count(k) > 0;
}
void Prefs::DeleteKey(const std::string& k) {
    values_.erase(k);
}
void Prefs::DeleteAll() {
    values_.clear();
}
void Prefs::Save() {}
void Prefs::InstallFrameCommit(Scene&) {}
std::string Prefs::DumpJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& [k, v] : values_)
        std::visit([&](auto&& x) { j[k] = x; }, v);
    return j.dump();
}

}  // namespace engine
