/*
 * Presents a lost level. Each showing plays the jingle and picks the title from fellInWater, and
 * Retry asks for an interstitial before the game returns home.
 */
#include "menus/menu_lose.h"

#include "core/game.h"
#include "menus/menu_common.h"
#include "platform/reflect/type_registry.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace popjoust {

PJ_REGISTER(MenuLose, NovraBehaviour) {
    t.Field("bRetry", &MenuLose::bRetry).Field("title", &MenuLose::title);
}

void MenuLose::Start() {
    if (auto* b = bRetry.Alive())
        b->onClick.Add(&object(), [] {
            menus::AfterInterstitial([] {
                if (Game* g = Game::instance()) g->SetState(Game::States::Home);
            });
        });
}

void MenuLose::OnEnable() {
    menus::PlaySound("Me_ML_LoseJingle", true);
    if (engine::Text* t = title.Alive())
        t->SetText(menus::Tr(fellInWater ? "SPLASH! YOU FELL IN" : "KNOCKED OUT!"));
    // Cleared after use, so one fall titles one showing; the next loss reads as a knock-out unless
    // the flag is set again.
    fellInWater = false;
}

}  // namespace popjoust
