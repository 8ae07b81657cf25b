/*
 * In test builds, waits once for the set delay, then drives the running game to one chosen screen
 * or opens the talent panel.
 */
#include "menus/screen_preview.h"

#include "core/game.h"
#include "core/map.h"
#include "menus/menu_home.h"
#include "menus/talent_setter.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(ScreenPreview, NovraBehaviour) {
    t.Field("state", &ScreenPreview::state)
        .Field("delay", &ScreenPreview::delay)
        .Field("bossLevel", &ScreenPreview::bossLevel)
        .Field("openTalents", &ScreenPreview::openTalents);
}

void ScreenPreview::Start() {
    if (!IsTestBuild()) return;
    InvokeCallback(delay, [this] {
        Game* g = Game::instance();
        if (!g) return;
        // Set before the state changes below, so code reacting to them already finds a boss map.
        if (bossLevel)
            if (Map* m = g->map.Alive()) m->mapType = Map::MapType::BossMap;
        if (openTalents) {
            if (MenuHome* h = g->menuHome.Alive())
                if (TalentSetter* t = h->talentSetter.Alive()) t->DisplayTalents();
            // The panel belongs to the home screen, so `state` is ignored here.
            return;
        }
        auto target = static_cast<Game::States>(state);
        // The end screens are entered through Playing, so state listeners see a level begin before
        // it ends.
        if (target == Game::States::Win || target == Game::States::Lose)
            g->SetState(Game::States::Playing);
        g->SetState(target);
    });
}

}  // namespace popjoust
