/*
 * Picks a language code at startup, keeps it in the data manager rather than here, and turns keys
 * into text through the resources manager's tables. Labels take their own text as the key on
 * waking, translate it and register for later changes. A change stores the new code first, then
 * rewrites the labels, then raises the event, so listeners already see the new language. If the
 * stored code has no table, GetLanguage answers "EN" while GetString falls back to the key.
 */
#include "services/i18n/i18n_manager.h"

#include <algorithm>
#include <unordered_map>

#include "platform/device/system.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"
#include "services/i18n/i18n_resources_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(I18nManager, BaseManager) {
    t.Field("i18NResourcesManager", &I18nManager::i18NResourcesManager);
}
PJ_REGISTER(I18nElement, BaseManager) {}

namespace {
// Null when the hub or its language manager is absent; a label then keeps the text it has.
I18nManager* Manager() {
    NovraManager* hub = BaseManager::novraManager();
    return hub ? hub->i18nManager() : nullptr;
}
}  // namespace

// Expects a bare language code: "FR" is lowered to "fr" and found, while "fr-FR" matches no entry
// and gives "EN".
std::string I18nManager::CodeForDeviceLanguage(const std::string& iso) {
    // ISO 639 codes of the languages the device can report; old and new codes both appear.
    static const std::unordered_map<std::string, std::string> kCodes = {
        {"af", "AF"}, {"ar", "AR"}, {"eu", "ES"}, {"be", "RU"}, {"bg", "BG"}, {"ca", "ES"},
        {"zh", "ZH"}, {"cs", "CS"}, {"da", "DA"}, {"nl", "NL"}, {"en", "EN"}, {"et", "ET"},
        {"fo", "FO"}, {"fi", "FI"}, {"fr", "FR"}, {"de", "DE"}, {"el", "EL"}, {"he", "IW"},
        {"iw", "IW"}, {"hu", "HU"}, {"is", "IS"}, {"id", "IN"}, {"in", "IN"}, {"it", "IT"},
        {"ja", "JA"}, {"ko", "KO"}, {"lv", "LV"}, {"lt", "LT"}, {"no", "NO"}, {"nb", "NO"},
        {"nn", "NO"}, {"pl", "PL"}, {"pt", "PT"}, {"ro", "RO"}, {"ru", "RU"}, {"sh", "SH"},
        {"sr", "SH"}, {"hr", "SH"}, {"bs", "SH"}, {"sk", "SK"}, {"sl", "SL"}, {"es", "ES"},
        {"sv", "SV"}, {"th", "TH"}, {"tr", "TR"}, {"uk", "RU"}, {"vi", "VI"},
    };
    std::string l = iso;
    std::transform(l.begin(), l.end(), l.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = kCodes.find(l);
    return it == kCodes.end() ? "EN" : it->second;
}

void I18nManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    InitLanguage();
}

void I18nManager::InitLanguage() {
    NovraDataManager* data = hubData();
    // A stored choice wins over the device language; with no data manager nothing is set.
    if (!data || data->HasLanguage()) return;
    SetLanguage(CodeForDeviceLanguage(engine::device::PreferredLanguage()));
}

std::string I18nManager::StoredLanguage() const {
    NovraDataManager* data = hubData();
    return data ? data->GetLanguage() : "EN";
}

void I18nManager::SetLanguage(const std::string& lang) {
    if (NovraDataManager* data = hubData()) data->SetLanguage(lang);
}

std::string I18nManager::GetLanguage() const {
    const std::string lang = StoredLanguage();
    I18nResourcesManager* r = i18NResourcesManager.Alive();
    return r && r->GetStrings(lang) ? lang : "EN";
}

std::string I18nManager::GetString(const std::string& key) const {
    I18nResourcesManager* r = i18NResourcesManager.Alive();
    if (!r) return key;
    std::string s = r->GetString(key, StoredLanguage());
    return s.empty() ? key : s;
}

std::shared_ptr<engine::Sprite> I18nManager::GetCurrentStrite() const {
    I18nResourcesManager* r = i18NResourcesManager.Alive();
    return r ? r->GetSprite(GetLanguage()) : nullptr;
}

void I18nManager::NextLanguages() {
    I18nResourcesManager* r = i18NResourcesManager.Alive();
    if (!r) return;
    const std::vector<std::string> codes = r->Codes();
    if (codes.empty()) return;
    // Starts from GetLanguage, so a stored code without a table continues from "EN". With DE, EN
    // and FR, EN at index 1 moves to 2, and FR wraps as (2 + 1) % 3 = 0. If "EN" has no table
    // either, the first code is taken.
    auto it = std::find(codes.begin(), codes.end(), GetLanguage());
    const size_t next =
        it == codes.end() ? 0 : (static_cast<size_t>(it - codes.begin()) + 1) % codes.size();
    SetLanguage(codes[next]);
    // A label's update may destroy labels; walk a copy.
    std::vector<engine::Ref<I18nElement>> labels = _elements;
    // A label destroyed earlier in this loop gives null from Alive() and is passed over.
    for (auto& e : labels)
        if (I18nElement* el = e.Alive()) el->UpdateText();
    onChange.Invoke();
}

void I18nManager::AddElement(I18nElement* i18n) {
    if (!i18n) return;
    // Adding a label twice keeps one entry, so it is rewritten once per change.
    for (auto& e : _elements)
        if (e == i18n) return;
    _elements.emplace_back(i18n);
}

void I18nManager::DelElement(I18nElement* i18n) {
    std::erase_if(_elements, [i18n](const engine::Ref<I18nElement>& e) { return e == i18n || !e; });
}

void I18nElement::Awake() {
    engine::Text* label = object().GetComponent<engine::Text>();
    if (!label) {
        engine::log::Error("Text component not found for translation");
        return;
    }
    _text = label;
    // The key must be taken before UpdateText overwrites the label's text; later changes translate
    // from this key, not from the translation on display.
    _key = label->text;
    UpdateText();
    if (I18nManager* m = Manager()) m->AddElement(this);
}

void I18nElement::UpdateText() {
    engine::Text* label = _text.Alive();
    I18nManager* m = Manager();
    if (label && m) label->SetText(m->GetString(_key));
}

void I18nElement::OnDestroyNotQuitting() {
    if (I18nManager* m = Manager()) m->DelElement(this);
}

}  // namespace orlune
