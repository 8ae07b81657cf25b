/*
 * Describes the two unlock record types to the reflection registry and teaches the asset database
 * to load them from JSON by file suffix. A load reads the text, parses it and copies the described
 * fields into a fresh record.
 */
#include "menus/unlock_records.h"

#include <nlohmann/json.hpp>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(VehicleUnlock, void) {
    t.Field("sprite", &VehicleUnlock::sprite)
        .Field("unlockKey", &VehicleUnlock::unlockKey)
        .Field("addAmout", &VehicleUnlock::addAmout)
        .Field("skillName", &VehicleUnlock::skillName)
        .Field("skillDescription", &VehicleUnlock::skillDescription);
}
PJ_REGISTER(TalentUnlock, void) {
    t.Field("sprite", &TalentUnlock::sprite)
        .Field("unlockKey", &TalentUnlock::unlockKey)
        .Field("addAmout", &TalentUnlock::addAmout)
        .Field("talentName", &TalentUnlock::talentName)
        .Field("talentDescription", &TalentUnlock::talentDescription)
        .Field("talent", &TalentUnlock::talent);
}

namespace {
// Returns null only when the file cannot be read. Broken JSON, or JSON that is not an object, is
// logged and still gives a usable record: a vehicle then keeps its gauge step of 0.25, a talent
// 0.34.
template <class T>
std::shared_ptr<T> LoadRecord(const std::string& file, const std::string& path) {
    auto text = engine::AssetDb::Get().ReadFile(file);
    if (!text) return nullptr;
    std::string error;
    auto j = engine::json::ParseOrDiscarded(*text, error);
    auto out = std::make_shared<T>();
    if (!j.is_object()) {
        engine::log::Error("{}: {}, the record keeps its defaults", file,
                           error.empty() ? "not a JSON object" : error);
        return out;
    }
    engine::LoadContext ctx;
    ctx.file = path;
    // Looked up at load time rather than at registration, so it does not matter which static
    // initialiser runs first.
    if (const engine::TypeInfo* info = engine::TypeRegistry::Get().ByType(typeid(T)))
        engine::ReadFields(*info, out.get(), j, ctx);
    return out;
}

// The constant exists only so that its initialiser runs at start-up and registers both loaders;
// nothing reads it.
[[maybe_unused]] const bool g_registered = [] {
    engine::AssetDb::Get().RegisterType<VehicleUnlock>({".vehicle.json"},
                                                       &LoadRecord<VehicleUnlock>);
    engine::AssetDb::Get().RegisterType<TalentUnlock>({".talent.json"}, &LoadRecord<TalentUnlock>);
    return true;
}();
}  // namespace

}  // namespace popjoust
