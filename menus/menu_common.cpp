#include "menus/menu_common.h"

#include <algorithm>

#include "core/game_sound.h"
#include "platform/input/input.h"
#include "platform/random/random.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/ui/canvas.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(TouchGuard, NovraBehaviour) {
    t.Field("seconds", &TouchGuard::seconds);
}

void TouchGuard::OnEnable() {
    // The group keeps blocking touches meanwhile, so they do not reach what lies below.
    auto* group = object().GetComponent<engine::CanvasGroup>();
    if (!group) group = object().AddComponent<engine::CanvasGroup>();
    // Before the player's first touch nothing can carry over, and the first screen (home at
    // start-up) takes touches at once.
    if (engine::Input::pressCount() == 0) {
        group->interactable = true;
        _open = true;
        return;
    }
    group->interactable = false;
    _open = false;
    engine::Ref<engine::CanvasGroup> g = group;
    InvokeCallback(
        seconds,
        [this, g] {
            if (engine::CanvasGroup* c = g.Alive()) c->interactable = true;
            _open = true;
        },
        true);
}

}  // namespace popjoust

namespace popjoust::menus {

void PlaySound(const std::string& name, bool varyPitch) {
    if (varyPitch)
        PlayGameSoundVaried(name, 1.0f, 0.8f, 1.2f);
    else
        PlayGameSound(name);
}

void SetShown(engine::SceneObject* o, bool shown) {
    if (o) o->SetActive(shown);
}

orlune::AdsManager* Ads() {
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    return hub ? hub->adsManager() : nullptr;
}

void AfterInterstitial(std::function<void()> then) {
    if (orlune::AdsManager* ads = Ads())
        ads->ShowInterstitial(std::move(then), -1.0f, false);
    else if (then)
        then();
}

int ClampIndex(int i, int size) {
    return size <= 0 ? 0 : std::clamp(i, 0, size - 1);
}

}  // namespace popjoust::menus

#include <nlohmann/json.hpp>

#include "platform/assets/asset_db.h"
#include "services/i18n/i18n_manager.h"
#include "services/novra_manager.h"

namespace popjoust::menus {

std::string Tr(const std::string& key) {
    // Content keys ("vehicle.Drone.name") name an English text; the localisation tables,
    // keyed by that text, give the player's language.
    static const nlohmann::json table = [] {
        auto text = engine::AssetDb::Get().ReadFile("UI/Strings.json");
        std::string error;
        auto j = text ? engine::json::ParseOrDiscarded(*text, error) : nlohmann::json();
        if (!error.empty()) engine::log::Error("UI/Strings.json: {}", error);
        return j.is_object() ? j : nlohmann::json::object();
    }();
    auto it = table.find(key);
    std::string english = it != table.end() && it->is_string() ? it->get<std::string>() : key;
    orlune::NovraManager* hub = orlune::NovraManager::instance();
    orlune::I18nManager* i18n = hub ? hub->i18nManager() : nullptr;
    return i18n ? i18n->GetString(english) : english;
}

}  // namespace popjoust::menus
