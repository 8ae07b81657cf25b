#include "core/a_data_manager.h"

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
