/*
 * Brings a scene straight to one service panel, in a chosen language, by driving the same managers
 * and buttons a player would use. Start does it all in one pass: it sets the language first, then
 * opens the panel named by the field, and gives up quietly when the hub is absent.
 */
#include "services/settings/panel_preview.h"

#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"
#include "platform/web/web.h"
#include "services/gdpr/gdpr_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/i18n/i18n_resources_manager.h"
#include "services/minor/no_internet_manager.h"
#include "services/novra_manager.h"
#include "services/settings/setting_manager.h"

namespace orlune {

PJ_REGISTER(PanelPreview, BaseManager) {
    t.Field("panel", &PanelPreview::panel).Field("language", &PanelPreview::language);
}

void PanelPreview::Start() {
    NovraManager* hub = novraManager();
    if (!hub) return;
    if (I18nManager* i18n = hub->i18nManager(); i18n && !language.empty()) {
        I18nResourcesManager* tables = i18n->i18NResourcesManager.Alive();
        const size_t n = tables ? tables->i18ns.size() : 0;
        // At most one step per language table, so a code that matches none ends the loop instead
        // of cycling forever. Without tables n is 0 and the language stays as it is.
        for (size_t i = 0; i < n && i18n->GetLanguage() != language; ++i)
            i18n->NextLanguages();
    }
    if (panel == "settings") {
        if (SettingManager* s = hub->settingManager()) s->Show();
    } else if (panel.rfind("consent", 0) == 0) {
        GdprManager* g = hub->gdprManager();
        if (!g) return;
        g->Show(nullptr);
        // Later consent steps are reached by pressing the real buttons in order: "consent2"
        // presses bS1No, "consent3" presses bS1No and then bS2Next.
        if (panel != "consent1")
            if (engine::Button* b = g->bS1No.Alive()) b->Press();
        if (panel == "consent3")
            if (engine::Button* b = g->bS2Next.Alive()) b->Press();
    } else if (panel == "nointernet") {
        // The override must be set before CheckInternet, so that the check sees no connection even
        // on an online machine.
        engine::web::SetReachableOverride(false);
        if (NoInternetManager* n = hub->noInternetManager()) n->CheckInternet();
    } else {
        engine::log::Warn("[Orlune] PanelPreview: unknown panel \"{}\"", panel);
    }
}

}  // namespace orlune
