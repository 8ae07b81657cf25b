/*
 * Drives play as a state machine: SetState is where the state changes, and it sets the frame rate,
 * tells listeners, informs the services hub and swaps menus, in that order. Entering Home also
 * runs Reset, which silences and clears the old level, then builds the stored one or a fallback.
 * So the level stands ready behind the home screen before Playing begins, and a level number
 * advanced in Win takes effect at the next Home.
 */
#include "core/game.h"

#include "combat/vfx_manager.h"
#include "core/data_manager.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "fighters/combat_controller.h"
#include "menus/menu_game.h"
#include "menus/menu_home.h"
#include "menus/menu_lose.h"
#include "menus/menu_win.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/time/frame_pacer.h"
#include "scenery/novra_extensions.h"
#include "services/ab_testing/ab_testing_manager.h"
#include "services/novra_manager.h"

namespace popjoust {
namespace {
engine::Ref<Game> g_instance;
}

int Game::STEP_BEFORE_BOSS = 6;

PJ_REGISTER_ENUM(Game::States, {{"None", Game::States::None},
                                {"Home", Game::States::Home},
                                {"Playing", Game::States::Playing},
                                {"Lose", Game::States::Lose},
                                {"Win", Game::States::Win}});
PJ_REGISTER(Game, NovraBehaviour) {
    // The level map is not registered, because Reset fills it at run time.
    t.Field("menuHome", &Game::menuHome)
        .Field("menuGame", &Game::menuGame)
        .Field("menuLose", &Game::menuLose)
        .Field("menuWin", &Game::menuWin)
        .Field("trash", &Game::trash)
        .Field("combatController", &Game::combatController)
        .Field("vfxManager", &Game::vfxManager);
}

Game* Game::instance() {
    return g_instance.Alive();
}

void Game::Awake() {
    NovraBehaviour::Awake();
    if (!g_instance)
        g_instance = this;
    else
        scene().Destroy(this);
    SetGame(this);
}

void Game::Start() {
    // The state is still None here, so this passes the same-state check and builds the first
    // level.
    SetState(States::Home);
}

void Game::OnDestroy() {
    // Only the holder empties the slot; another Game being destroyed must not unseat it.
    if (g_instance.Raw() == this) g_instance = nullptr;
    NovraBehaviour::OnDestroy();
}

void Game::SetState(States value) {
    // Asking for the current state does nothing, so a second Home neither rebuilds the level nor
    // notifies anyone.
    if (value == _state) return;
    _state = value;
    // Screens between fights are still pictures with a few tweens: 30 frames a second is plenty.
    engine::SetTargetFrameRate(value == States::Playing ? 0 : 30);
    // Listeners already read the new state, but menus, level and level number are still the old
    // ones. If a listener calls SetState, that inner change finishes first and the outer switch
    // then still runs for its own value.
    onStateChanged.Invoke(value);
    orlune::NovraManager* hub = novraManager();
    switch (value) {
        case States::Home:
            HideAllMenus();
            if (menuHome) menuHome->Display();
            Reset();
            break;
        case States::Playing:
            if (hub) hub->OnGameStarted(dataManager()->GetLevel());
            HideAllMenus();
            if (menuGame) menuGame->Display();
            break;
        case States::Lose:
            if (hub) hub->OnGameFinished(false, 0);
            HideAllMenus();
            if (menuLose) menuLose->Display();
            break;
        case States::Win:
            // Both are cleared on a win only; a loss leaves them as they are.
            resourcesManager()->mapLast = nullptr;
            resourcesManager()->mapLastBoss = nullptr;
            if (hub) hub->OnGameFinished(true, 0);
            // The hub hears of the finish before the counter moves, so the report belongs to the
            // level just played.
            dataManager()->NextLevel();
            HideAllMenus();
            if (menuWin) menuWin->Display();
            break;
        case States::None:
            break;
    }
}

// Clears every screen whatever the previous state was, so the caller can show just one. A menu
// that is not set is skipped.
void Game::HideAllMenus() {
    if (menuHome) menuHome->Hide();
    if (menuGame) menuGame->Hide();
    if (menuLose) menuLose->Hide();
    if (menuWin) menuWin->Hide();
}

void Game::ClearTrash() {
    // Effects still playing go back to the catalogue's pool instead of dying with the level.
    if (VfxManager* v = vfxManager.Alive()) {
        v->RecycleUnder(trash.Alive());
        if (map) v->RecycleUnder(&map->object());
    }
    if (trash) engine::Destroy(trash.Alive());
    // A new container is made on every call, including the first, when there is no old one to
    // destroy.
    trash = NovraSceneObjectExtensions::AddSceneObject(&object(), "Trash");
    if (map) engine::Destroy(&map->object());
}

void Game::SoftClearTrash() {
    if (!trash) return;
    if (VfxManager* v = vfxManager.Alive()) v->RecycleUnder(trash.Alive());
    // Counted after recycling, so effects handed back to the pool are not destroyed. The fixed
    // count and rising index need Destroy to leave the child list unchanged during the loop.
    int n = trash->childCount();
    for (int i = 0; i < n; ++i)
        engine::Destroy(trash->child(i));
}

void Game::Reset() {
    // Must precede ClearTrash, since the sounds are stopped through the old level's fighters.
    if (map) map->ResetAllSounds();
    ClearTrash();
    ResourcesManager* resources = resourcesManager();
    auto asset = resources->GetMap();
    map = BuildLevel(asset);
    if (!map) {
        // A level that cannot be built is played like a missing one: the first level stands
        // in, and the stored level number stays for when the level is mended.
        auto fallback = resources->GetFallbackMap();
        // When the stored level is itself the fallback, a second attempt would fail the same way,
        // so it is skipped.
        if (fallback && fallback != asset) map = BuildLevel(fallback);
        if (!map)
            engine::log::Error("no level could be built: {} and the fallback level {} are unusable",
                               asset ? asset->path : "nothing",
                               fallback ? fallback->path : "(missing)");
    }
    // Runs last, once the new level exists and while the local pointers still hold its template.
    resources->UnloadUnusedAssets();
}

// Fails on a load error, on a missing Map component, or on a Map whose own check failed. A null
// asset returns null without a log entry.
Map* Game::BuildLevel(const std::shared_ptr<engine::TemplateAsset>& asset) {
    if (!asset) return nullptr;
    Map* built = nullptr;
    if (asset->error.empty()) {
        engine::SceneObject* level = engine::Instantiate(*asset, &object());
        built = level ? level->GetComponent<Map>() : nullptr;
        if (built && !built->valid()) built = nullptr;
        // An object without a usable Map would otherwise stay under the game with nothing
        // referring to it.
        if (!built && level) engine::Destroy(level);
    }
    // Once per level and run: the same broken level is met at every Play.
    if (!built && _brokenLevels.insert(asset->path).second)
        engine::log::Error("level {} cannot be built ({}); the fallback level is played instead",
                           asset->path, asset->error.empty() ? "no usable Map" : asset->error);
    return built;
}

void Game::Win() {
    // Ignored outside Playing: once the state is Win, a late Lose() changes nothing, and the
    // reverse holds too.
    if (game() && game()->state() == States::Playing) game()->SetState(States::Win);
}

void Game::Lose() {
    if (game() && game()->state() == States::Playing) game()->SetState(States::Lose);
}

bool Game::ABMapBoss() const {
    orlune::NovraManager* hub = novraManager();
    orlune::ABTestingManager* ab = hub ? hub->abTestingManager() : nullptr;
    // Without a hub or an A/B service the player counts as outside the sample.
    return ab && ab->IsPlayerSample("boss-maps");
}

}  // namespace popjoust
