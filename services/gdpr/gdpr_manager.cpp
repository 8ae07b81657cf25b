/*
 * Runs the three-step consent screen and stores the player's choices in the hub's data. Awake()
 * prepares the partner buttons, wires the step buttons and installs the hook through which the
 * advertising service opens the screen. Show() loads the stored choices into the toggles, keeps
 * the caller's callback and opens step 1. The player then either accepts everything from step 1 or
 * 2, or sets each choice on step 3; both ways end in Finish(), which hides the screen and calls
 * the callback.
 */
#include "services/gdpr/gdpr_manager.h"

#include <nlohmann/json.hpp>

#include "platform/assets/asset_db.h"
#include "platform/device/device_info.h"
#include "platform/device/system.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/canvas.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(GdprManager, BaseManager) {
    t.Field("canvas", &GdprManager::canvas)
        .Field("pfBPrivacy", &GdprManager::pfBPrivacy)
        .Field("gridPrivacies", &GdprManager::gridPrivacies)
        .Field("step1", &GdprManager::step1)
        .Field("step2", &GdprManager::step2)
        .Field("step3", &GdprManager::step3)
        .Field("bS1Accept", &GdprManager::bS1Accept)
        .Field("bS1No", &GdprManager::bS1No)
        .Field("bS2Accept", &GdprManager::bS2Accept)
        .Field("bS2Next", &GdprManager::bS2Next)
        .Field("bS3Accept", &GdprManager::bS3Accept)
        .Field("bS3Back", &GdprManager::bS3Back)
        .Field("togAnalytics", &GdprManager::togAnalytics)
        .Field("togAds", &GdprManager::togAds)
        .Field("texts", &GdprManager::texts);
}

namespace {
void SetActive(const engine::Ref<engine::SceneObject>& o, bool on) {
    if (engine::SceneObject* s = o.Alive()) s->SetActive(on);
}
}  // namespace

GdprManager::GdprManager() {
    // Each label is also the key ReadLinks() looks up in the links asset, so renaming one here
    // needs the same change there. Links start empty; entries marked false get no button. The
    // order here is the order on screen.
    privacies = {
        {"Novra Corp", "", true}, {"AdColony", "", true},  {"Amazon", "", false},
        {"AppLovin", "", true},   {"Facebook", "", true},  {"Fyber", "", true},
        {"Google", "", true},     {"InMobi", "", true},    {"IronSource", "", true},
        {"Line", "", true},       {"Mintegral", "", true}, {"MyTarget", "", true},
        {"ByteDance", "", true},  {"Smaato", "", false},   {"TapJoy", "", false},
        {"Tenjin", "", true},     {"TikTok", "", true},    {"UnityAds", "", true},
        {"Vungle", "", true},
    };
}

void GdprManager::ReadLinks() {
    auto asset = engine::AssetDb::Get().Load<engine::TextAsset>(LINKS_ASSET);
    if (!asset) {
        engine::log::Warn("[Orlune][CONFIG] {} not found: the partner buttons open nothing",
                          LINKS_ASSET);
        return;
    }
    std::string error;
    nlohmann::json j = engine::json::ParseOrDiscarded(asset->text, error);
    if (!j.is_object()) {
        // The error text is empty when the JSON parsed well but its root is, say, an array.
        engine::log::Error("[Orlune][CONFIG] {}: {}", LINKS_ASSET,
                           error.empty() ? "not a JSON object" : error);
        return;
    }
    for (Privacy& p : privacies)
        if (auto it = j.find(p.label); it != j.end() && it->is_string())
            p.link = it->get<std::string>();
}

void GdprManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
    // The advertising service opens this screen from the privacy button.
    engine::Ref<GdprManager> self = this;
    // The hook is static and can outlive this component, so it holds a Ref instead of `this`. If
    // the screen is gone, `done` is still called, and the caller is not left waiting for a choice.
    AdsManager::showConsentScreen = [self](std::function<void()> done) {
        if (GdprManager* g = self.Alive())
            g->Show(std::move(done));
        else if (done)
            done();
    };
    // Must come before BuildPartnerButtons(), which copies each link into its click handler; links
    // read later would not reach the buttons.
    ReadLinks();
    BuildPartnerButtons();
    HideAllSteps();
    ReplaceGameName();
    WireClick(this, bS1Accept, [this] { Accept(); });
    WireClick(this, bS2Accept, [this] { Accept(); });
    WireClick(this, bS1No, [this] { ShowStep2(); });
    WireClick(this, bS2Next, [this] { ShowStep3(); });
    WireClick(this, bS3Back, [this] { ShowStep2(); });
    WireClick(this, bS3Accept, [this] {
        if (NovraDataManager* data = hubData()) {
            // A missing toggle leaves the stored choice as it was. The check below therefore reads
            // the stored value back, and a refusal also deletes the session documents still
            // waiting to be posted.
            if (engine::Toggle* t = togAnalytics.Alive()) data->SetGdprAnalytics(t->isOn);
            if (!data->GetGdprAnalytics())
                if (NovraManager* hub = NovraManager::instance())
                    if (AnalyticsManager* a = hub->analyticsManager()) a->DiscardOutbox();
            if (engine::Toggle* t = togAds.Alive()) data->SetGdprAds(t->isOn);
        }
        Finish();
    });
}

void GdprManager::Start() {
    // Labels translate themselves after this service is created, and again on every language
    // change: the name goes in after each translation.
    ReplaceGameName();
    NovraManager* hub = novraManager();
    if (I18nManager* i18n = hub ? hub->i18nManager() : nullptr)
        i18n->onChange.Add(this, [this] { ReplaceGameName(); });
}

void GdprManager::ReplaceGameName() {
    const std::string& product = engine::device::ProductName();
    const std::string placeholder = GAME_PLACEHOLDER;
    for (auto& t : texts)
        if (engine::Text* label = t.Alive()) {
            std::string s = label->text;
            // The search resumes after the inserted name, so a product name that itself contains
            // the placeholder cannot loop forever. Text without a placeholder is set back
            // unchanged, which makes repeated calls harmless.
            for (size_t at = s.find(placeholder); at != std::string::npos;
                 at = s.find(placeholder, at + product.size()))
                s.replace(at, placeholder.size(), product);
            label->SetText(s);
        }
}

void GdprManager::BuildPartnerButtons() {
    engine::SceneObject* grid = gridPrivacies.Alive();
    if (!pfBPrivacy || !grid) return;
    int shown = 0;
    for (const Privacy& p : privacies) {
        if (!p.display) continue;
        engine::SceneObject* b = engine::Instantiate(*pfBPrivacy, grid);
        if (!b) continue;
        b->SetActive(true);
        // No layout component exists: rows of two, from the grid's top-left corner.
        if (auto* r = b->GetComponent<engine::RectTransform>()) {
            // Size plus gap gives the cell: a 200 by 60 button makes it 224 by 80. The fourth
            // button shown (i = 3) then lands at (224, -80) and the fifth (i = 4) at (0, -160), y
            // being negative downward. Counting shown buttons instead of list positions keeps
            // hidden partners from leaving holes.
            const glm::vec2 cell = r->sizeDelta + glm::vec2(24.0f, 20.0f);
            const int i = shown++;
            r->SetAnchoredPosition({(i % 2) * cell.x, -(i / 2) * cell.y});
        }
        if (auto* label = b->GetComponentInChildren<engine::Text>(true)) label->SetText(p.label);
        if (auto* button = b->GetComponent<engine::Button>()) {
            std::string link = p.link;
            button->onClick.Add(this, [link] {
                if (link.empty()) return;
                // The hook is consulted at click time, so setting it after the buttons are built
                // still takes effect; when set, it replaces the device call.
                if (openUrl)
                    openUrl(link);
                else if (!engine::device::OpenUrl(link))
                    engine::log::Warn("[Orlune] GDPR: could not open a partner's page");
            });
        }
    }
}

void GdprManager::Show(std::function<void()> action) {
    if (NovraDataManager* data = hubData()) {
        // Set without notifying, so filling in the stored choices does not run the toggles' change
        // handlers as if the player had tapped.
        if (engine::Toggle* t = togAnalytics.Alive())
            t->SetIsOnWithoutNotify(data->GetGdprAnalytics());
        if (engine::Toggle* t = togAds.Alive()) t->SetIsOnWithoutNotify(data->GetGdprAds());
    }
    _action = std::move(action);
    ShowStep(step1);
}

int GdprManager::currentStep() const {
    engine::SceneObject* c = canvas.Alive();
    // The canvas is tested first because activeSelf() of a step says nothing about its parent. The
    // result is 0 when hidden, otherwise 1 to 3.
    if (!c || !c->activeSelf()) return 0;
    const engine::Ref<engine::SceneObject>* steps[] = {&step1, &step2, &step3};
    for (int i = 0; i < 3; ++i)
        if (engine::SceneObject* s = steps[i]->Alive(); s && s->activeSelf()) return i + 1;
    return 0;
}

void GdprManager::ShowStep(const engine::Ref<engine::SceneObject>& step) {
    // Hiding first keeps two steps from showing together. It also switches the canvas off, so the
    // canvas has to be turned on again afterwards.
    HideAllSteps();
    SetActive(canvas, true);
    SetActive(step, true);
    // Labels of a step translate themselves when first shown.
    ReplaceGameName();
}

void GdprManager::HideAllSteps() {
    SetActive(canvas, false);
    SetActive(step1, false);
    SetActive(step2, false);
    SetActive(step3, false);
}

void GdprManager::Accept() {
    if (NovraDataManager* data = hubData()) {
        // Both consents are granted whatever the toggles show; they are read on step 3 alone.
        data->SetGdprAnalytics(true);
        data->SetGdprAds(true);
    }
    Finish();
}

void GdprManager::Finish() {
    HideAllSteps();
    // The callback may show the screen again with a new one.
    std::function<void()> action = std::move(_action);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly. Doing this
    // before the call matters: clearing afterwards would erase a callback set by a nested Show().
    _action = nullptr;
    if (action) action();
}

}  // namespace orlune
