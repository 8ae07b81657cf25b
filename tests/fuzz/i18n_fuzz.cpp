// Translation tables: the input's files become "I18n/F0", "I18nBase/F0", "I18n/F1",
// "I18nBase/F1"... and are loaded as the game loads them. A table that loads must answer
// every one of its keys with the text its own file gives (the base only fills gaps), and
// only valid tables load. The first line also goes through the device-language mapping.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/assets/asset_db.h"
#include "services/i18n/i18n_manager.h"
#include "services/i18n/i18n_resources_manager.h"

namespace {
namespace fs = std::filesystem;
std::string g_root;

bool ValidTable(std::string_view text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    for (const auto& [k, v] : j.items())
        if (!v.is_string()) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pj_fuzz::QuietLogs();
    g_root = pj_fuzz::ScratchDir("i18n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_root.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(g_root, ec);
    fs::create_directories(g_root);
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    auto files = pj_fuzz::SplitFiles(all);
    if (files.size() > 8) files.resize(8);
    for (size_t i = 0; i < files.size(); ++i)
        pj_fuzz::WriteFile(fs::path(g_root) / (i % 2 ? "I18nBase" : "I18n") /
                               ("F" + std::to_string(i / 2) + ".json"),
                           files[i]);
    engine::AssetDb::Get().SetRoot(g_root);

    orlune::I18nResourcesManager r;
    r.LoadTables();
    for (size_t t = 0; t < files.size(); t += 2) {
        const std::string code = "F" + std::to_string(t / 2);
        const auto* table = r.GetStrings(code);
        PJ_FUZZ_CHECK((table != nullptr) == ValidTable(files[t]), "only valid tables load");
        if (!table) continue;
        const auto own = nlohmann::json::parse(files[t]);
        for (const auto& [k, v] : own.items())
            PJ_FUZZ_CHECK(r.GetString(k, code) == v.get<std::string>(), "own wording wins");
        if (t + 1 < files.size() && ValidTable(files[t + 1])) {
            const auto base = nlohmann::json::parse(files[t + 1]);
            for (const auto& [k, v] : base.items())
                PJ_FUZZ_CHECK(
                    r.GetString(k, code) == (own.contains(k) ? own[k] : v).get<std::string>(),
                    "the base fills gaps");
        }
        for (const auto& [k, v] : *table)
            PJ_FUZZ_CHECK(r.GetString(k, code) == v, "every key answers");
    }
    (void)orlune::I18nManager::CodeForDeviceLanguage(std::string(all.substr(0, all.find('\n'))));
    engine::AssetDb::Get().ClearCache();
    return 0;
}
