#include "menus/menu_lose.h"

#include "core/game.h"
#include "menus/menu_common.h"
#include "platform/reflect/type_registry.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace popjoust {

PJ_REGISTER(MenuLose, NovraBehaviour) {
    t.Field("bRetry", &MenuLose::bRetry);
}

void MenuLose::Start() {
    if (auto* b = bRetry.Alive())
        b->onClick.Add(&object(), [] {
            auto home = [] {
                if (Game* g = Game::instance()) g->SetState(Game::States::Home);
            };
            orlune::NovraManager* hub = orlune::NovraManager::instance();
            if (orlune::AdsManager* ads = hub ? hub->adsManager() : nullptr)
                ads->ShowInterstitial(home, -1.0f, false);
            else
                home();
        });
}

void MenuLose::OnEnable() {
    menus::PlaySound("Me_ML_LoseJingle", true);
}

}  // namespace popjoust
