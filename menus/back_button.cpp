/*
 * Turns a press of the back key into an action chosen by the game's state. Update polls the key
 * and hands a press to OnBack, where an open quit panel is closed first, whatever the state.
 * Otherwise home opens that panel and play fires the HUD's own back button.
 */
#include "menus/back_button.h"

#include "core/game.h"
#include "menus/menu_common.h"
#include "menus/menu_game.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(BackButton, NovraBehaviour) {
    t.Field("quitPanel", &BackButton::quitPanel)
        .Field("bQuit", &BackButton::bQuit)
        .Field("bCancel", &BackButton::bCancel);
}

void BackButton::Start() {
    if (auto* b = bQuit.Alive())
        b->onClick.Add(&object(), [] {
            // Progress is committed every frame; the loop ends and the store closes.
            engine::device::RequestQuit();
        });
    if (auto* b = bCancel.Alive())
        b->onClick.Add(&object(), [this] { menus::SetShown(quitPanel.Alive(), false); });
}

void BackButton::Update() {
    if (engine::Input::GetKeyDown(engine::Key::Back)) OnBack();
}

void BackButton::OnBack() {
    Game* g = game();
    if (!g) return;
    engine::SceneObject* panel = quitPanel.Alive();
    if (panel && panel->activeSelf()) {
        // A second back closes the question, as on every phone dialog.
        menus::SetShown(panel, false);
        return;
    }
    switch (g->state()) {
        case Game::States::Home:
            menus::SetShown(panel, true);
            break;
        // Invoking the button's click event runs what is bound to it, so key and touch leave play
        // by the same path and cannot drift apart.
        case Game::States::Playing:
            if (MenuGame* hud = g->menuGame.Alive())
                if (engine::Button* b = hud->bBack.Alive()) b->onClick.Invoke();
            break;
        default:
            break;
    }
}

}  // namespace popjoust
