/*
 * Drives the settings panel: which buttons appear, what their clicks do and how the switches are
 * coloured. Awake registers with the hub and shows the switches the configuration allows; Start
 * then adds the language button, decides whether the button row is needed and wires the clicks.
 * The switch states live in the data manager, not here: a click toggles the saved value and
 * RefreshColors reads it back. Managers are looked up through the hub at each use and may be
 * absent, in which case that part is skipped.
 */
#include "services/settings/setting_manager.h"

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/sdk/ad_mediation.h"
#include "services/ads_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/i18n/i18n_resources_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"
#include "services/settings/ads_panel_hooks.h"
#include "services/sound_manager.h"
#include "services/vibration_manager.h"

namespace orlune {

PJ_REGISTER(SettingManager, BaseManager) {
    t.Field("content", &SettingManager::content)
        .Field("bClose", &SettingManager::bClose)
        .Field("bCloseBlackBG", &SettingManager::bCloseBlackBG)
        .Field("bRestorePurchase", &SettingManager::bRestorePurchase)
        .Field("bDataPrivacy", &SettingManager::bDataPrivacy)
        .Field("bSoundEffect", &SettingManager::bSoundEffect)
        .Field("bSoundMusic", &SettingManager::bSoundMusic)
        .Field("bVibration", &SettingManager::bVibration)
        .Field("panelBts", &SettingManager::panelBts)
        .Field("bLang", &SettingManager::bLang)
        .Field("tVersion", &SettingManager::tVersion)
        .Field("bVersion", &SettingManager::bVersion);
}

// Made on the first call and shared from then on. The click handlers read it when clicked, so a
// hook set after the panel has started still takes effect.
AdsPanelHooks& AdsPanelHooks::Get() {
    static AdsPanelHooks h;
    return h;
}

namespace {
void SetShown(const engine::Ref<engine::Button>& b, bool on) {
    if (engine::Button* button = b.Alive()) button->object().SetActive(on);
}
// Reads back the flag SetShown writes; a button that is unset or destroyed counts as hidden.
bool Shown(const engine::Ref<engine::Button>& b) {
    engine::Button* button = b.Alive();
    return button && button->object().activeSelf();
}
engine::Image* ImageOf(const engine::Ref<engine::Button>& b) {
    engine::Button* button = b.Alive();
    return button ? button->object().GetComponent<engine::Image>() : nullptr;
}
}  // namespace

std::string SettingManager::VersionText(const std::string& appVersion, const std::string& sample) {
    std::string s = "v" + appVersion + "  sdk" + NovraConfig::VERSION;
    if (!sample.empty()) s += " (" + sample + ")";
    return s;
}

void SettingManager::Awake() {
    NovraManager* hub = novraManager();
    if (hub) hub->Register(this);
    // Without a hub the switches follow the defaults of NovraConfig.
    const NovraConfig cfg = hub ? hub->novraConfig : NovraConfig{};
    SetShown(bSoundEffect, cfg.SoundEffect);
    SetShown(bSoundMusic, cfg.SoundMusic);
    SetShown(bVibration, cfg.Vibration);
    SetShown(bRestorePurchase, false);
    // Hidden until Start finds more than one language table; with a single table there is nothing
    // to switch to.
    SetShown(bLang, false);
    if (engine::Text* t = tVersion.Alive())
        t->SetText(VersionText(engine::device::AppVersion(), hub ? hub->PlayerSample() : ""));
    WireClick(this, bVersion, [this] { OnVersionTap(); });
}

void SettingManager::Start() {
    NovraManager* hub = novraManager();
    I18nManager* i18n = hub ? hub->i18nManager() : nullptr;
    I18nResourcesManager* tables = i18n ? i18n->i18NResourcesManager.Alive() : nullptr;
    if (tables && tables->i18ns.size() > 1) {
        SetShown(bLang, true);
        SetLangFlag();
        WireClick(this, bLang, [this] { OnLanguage(); });
        // The flag follows the language whoever changes it.
        i18n->onChange.Add(this, [this] { SetLangFlag(); });
    }
    // Must come after the language button is settled above, since it counts too: with all three
    // switches off in the configuration and two language tables, the row still shows for bLang
    // alone; with one table it is hidden.
    if (engine::SceneObject* p = panelBts.Alive())
        p->SetActive(Shown(bSoundEffect) || Shown(bSoundMusic) || Shown(bVibration) ||
                     Shown(bLang));

    WireClick(this, bClose, [this] { Hide(); });
    WireClick(this, bCloseBlackBG, [this] { Hide(); });
    WireClick(this, bRestorePurchase, [] {});
    WireClick(this, bDataPrivacy, [this] {
        NovraManager* h = novraManager();
        // A hook replaces the advertising service altogether, so this path works in a scene that
        // has no ads manager.
        if (auto& f = AdsPanelHooks::Get().displayGdpr)
            f();
        else if (AdsManager* ads = h ? h->adsManager() : nullptr)
            ads->DisplayGDPR();
        else
            engine::log::Warn("[Orlune] Settings: privacy needs the advertising service");
    });
    WireClick(this, bSoundEffect, [this] {
        // The hub is fetched again at click time, not captured from Start, so the handler holds no
        // pointer to it between clicks.
        NovraManager* h = novraManager();
        if (NovraDataManager* d = h ? h->dataManager() : nullptr) d->ToggleSoundEffect();
        RefreshColors();
    });
    WireClick(this, bSoundMusic, [this] {
        NovraManager* h = novraManager();
        if (NovraDataManager* d = h ? h->dataManager() : nullptr) d->ToggleSoundMusic();
        // Runs after the toggle because CheckStartStopMusic reads the saved switch: the other way
        // round, music would follow the old value.
        if (SoundManager* s = h ? h->soundManager() : nullptr) s->CheckStartStopMusic();
        RefreshColors();
    });
    WireClick(this, bVibration, [this] {
        NovraManager* h = novraManager();
        if (NovraDataManager* d = h ? h->dataManager() : nullptr) d->ToggleVibration();
        // After the toggle: felt only when vibration was just switched on.
        if (VibrationManager* v = h ? h->vibrationManager() : nullptr) v->LightImpact(0.03f, "");
        RefreshColors();
    });
    // First paint, so the buttons match the saved switches before any click.
    RefreshColors();
}

void SettingManager::Show() {
    // Only visibility changes here; the colours were painted in Start and after each switch click.
    if (engine::SceneObject* c = content.Alive()) c->SetActive(true);
}

void SettingManager::Hide() {
    if (engine::SceneObject* c = content.Alive()) c->SetActive(false);
}

void SettingManager::RefreshColors() {
    NovraManager* hub = novraManager();
    NovraDataManager* d = hub ? hub->dataManager() : nullptr;
    // Without the data manager there is no saved state to show, so the buttons keep the colour
    // they have.
    if (!hub || !d) return;
    const NovraConfig& cfg = hub->novraConfig;
    auto paint = [](const engine::Ref<engine::Button>& b, bool on) {
        if (engine::Image* img = ImageOf(b)) img->SetColor(on ? COLOR_ON : COLOR_OFF);
    };
    // A switch the configuration turns off is hidden by Awake and is not painted.
    if (cfg.SoundEffect) paint(bSoundEffect, d->GetSoundEffect());
    if (cfg.SoundMusic) paint(bSoundMusic, d->GetSoundMusic());
    if (cfg.Vibration) paint(bVibration, d->GetVibration());
}

void SettingManager::SetLangFlag() {
    NovraManager* hub = novraManager();
    I18nManager* i18n = hub ? hub->i18nManager() : nullptr;
    // ImageOf gives null for a missing button or one without an Image, and the flag is then left
    // alone.
    if (engine::Image* img = ImageOf(bLang); img && i18n) img->SetSprite(i18n->GetCurrentStrite());
}

void SettingManager::OnLanguage() {
    NovraManager* hub = novraManager();
    if (I18nManager* i18n = hub ? hub->i18nManager() : nullptr) i18n->NextLanguages();
    SetLangFlag();
}

void SettingManager::OnVersionTap() {
    const double now = scene().clock().time();
    // Taps at 10.0 and 10.2 are 0.2 apart, under the 0.3 window, and open the screen; taps at 10.0
    // and 10.5 do not.
    if (now - _versionLastClick < DOUBLE_TAP_WINDOW) {
        if (auto& f = AdsPanelHooks::Get().showMediationDebugger)
            f();
        else
            engine::sdk::AdMediation::Get().ShowMediationDebugger();
    }
    // Stored on every tap, including one that opened the screen, so a third tap at 10.4 after 10.0
    // and 10.2 opens it again.
    _versionLastClick = now;
}

}  // namespace orlune
