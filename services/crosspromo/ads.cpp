/*
 * Publishes the box as the shared cross-promotion reference, then shows or hides it by moving its
 * button. Play() fills in the name from `ad` and reports the display through UtilsAds, which reads
 * the same `ad` back through that shared reference.
 */
#include "services/crosspromo/ads.h"

#include "platform/reflect/type_registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "services/crosspromo/utils_ads.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(Ads, BaseManager) {
    t.Field("utilsAds", &Ads::utilsAds);
    t.Field("view", &Ads::view);
    t.Field("nameGame", &Ads::nameGame);
    t.Field("button", &Ads::button);
}

void Ads::Awake() {
    SetCrossPromo(this);
    HideBox();
}

void Ads::HideBox() {
    // Set before the button is looked up, so boxShown() reports the requested state even without a
    // button.
    _boxShown = false;
    engine::Button* b = button.Alive();
    if (!b) return;
    if (auto* rt = b->object().GetComponent<engine::RectTransform>()) {
        rt->SetAnchoredPosition({-10000.0f, 0.0f});
    } else {
        b->object().transform().SetLocalPosition({-10000.0f, 0.0f, 0.0f});
    }
}

void Ads::ShowBox() {
    _boxShown = true;
    engine::Button* b = button.Alive();
    if (!b) return;
    b->object().transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    if (auto* rt = b->object().GetComponent<engine::RectTransform>())
        rt->SetAnchoredPosition({0.0f, 0.0f});
}

void Ads::Play() {
    ShowBox();
    // Without a current game the label is emptied, so no earlier name stays visible.
    if (engine::Text* t = nameGame.Alive()) t->SetText(ad ? ad->name : "");
    if (UtilsAds* u = utilsAds.Alive()) u->DisplayAd();
    // No video player on this platform yet: the box shows the game's name on its view.
    _willShow = false;
    _needRequesting = true;
}

}  // namespace orlune
