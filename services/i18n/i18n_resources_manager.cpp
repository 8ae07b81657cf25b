/*
 * Builds one key-to-text map per language at Awake and answers text lookups from memory, while
 * flags are loaded by path on request. Each map starts from the game's file and takes from the
 * base file just the keys it lacks. A file that fails to parse is logged and left out, so one
 * broken language does not stop the others.
 */
#include "services/i18n/i18n_resources_manager.h"

#include <nlohmann/json.hpp>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"

namespace orlune {

PJ_REGISTER(I18nResourcesManager, popjoust::AResourcesManager) {}

void I18nResourcesManager::Awake() {
    AResourcesManager::Awake();
    LoadTables();
}

bool I18nResourcesManager::ParseTable(const std::string& text, const std::string& name,
                                      Table& out) {
    std::string error;
    nlohmann::json j = engine::json::ParseOrDiscarded(text, error);
    if (!j.is_object()) {
        engine::log::Error("[I18n] {}: {}", name, error.empty() ? "not a JSON object" : error);
        return false;
    }
    // Filled aside and moved out at the end, so a bad entry halfway leaves `out` untouched.
    Table t;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_string()) {
            engine::log::Error("[I18n] {}: \"{}\" is not a string", name, it.key());
            return false;
        }
        t[it.key()] = it.value().get<std::string>();
    }
    out = std::move(t);
    return true;
}

void I18nResourcesManager::LoadTables() {
    i18ns.clear();
    for (auto& [code, asset] : LoadDictionary<engine::TextAsset>("I18n")) {
        Table table;
        // A bad game file drops the language even if its base file is good; a bad base file just
        // leaves the gaps unfilled.
        if (!ParseTable(asset->text, "I18n/" + code, table)) continue;
        const std::string basePath = "I18nBase/" + code;
        if (auto base = engine::AssetDb::Get().Load<engine::TextAsset>(basePath)) {
            Table baseTable;
            // insert skips keys already present: {"play": "Go"} completed by {"play": "Play",
            // "quit": "Quit"} keeps "Go" and gains "Quit".
            if (ParseTable(base->text, basePath, baseTable))
                table.insert(baseTable.begin(), baseTable.end());  // keeps the game's wording
        }
        i18ns[code] = std::move(table);
    }
}

// The pointer leads into i18ns and dangles once LoadTables clears it, so do not keep it across a
// reload.
const I18nResourcesManager::Table* I18nResourcesManager::GetStrings(const std::string& lang) const {
    auto it = i18ns.find(lang);
    return it == i18ns.end() ? nullptr : &it->second;
}

std::string I18nResourcesManager::GetString(const std::string& key, const std::string& lang) const {
    const Table* t = GetStrings(lang);
    if (!t) return key;
    auto it = t->find(key);
    if (it != t->end()) return it->second;
    if (!t->empty())
        engine::log::Error("[NovraManager.i18nManager] Couldn't find the {} translation for \"{}\"",
                           lang, key);
    return key;
}

std::shared_ptr<engine::Sprite> I18nResourcesManager::GetSprite(const std::string& lang) const {
    return engine::AssetDb::Get().Load<engine::Sprite>("Sprites/I18n/" + lang);
}

std::vector<std::string> I18nResourcesManager::Codes() const {
    std::vector<std::string> out;
    for (auto& [code, t] : i18ns)
        out.push_back(code);
    return out;
}

}  // namespace orlune
