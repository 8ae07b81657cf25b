#pragma once
// The flow of play: which screen is visible, which level is loaded, when the services
// hub hears that a level started or finished, and when the level counter advances.
#include <memory>
#include <set>
#include <string>

#include "core/novra_behaviour.h"
#include "platform/events/event.h"

namespace engine {
class TemplateAsset;
}

namespace popjoust {

class MenuHome;
class MenuGame;
class MenuLose;
class MenuWin;
class Map;
class VfxManager;
class CombatController;

class Game : public NovraBehaviour {
  public:
    enum class States : int32_t { None = 0, Home = 1, Playing = 2, Lose = 3, Win = 4 };
    using StateEvent = engine::Event<States>;

    /// Normal wins before a boss level is due (the HUD shows this many steps).
    static int STEP_BEFORE_BOSS;
    /// The first Game created.
    static Game* instance();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    States state() const { return _state; }
    /// Changes the state: event first, then screens and, for Home, the level.
    void SetState(States value);

    /// Rebuilds the level (on entering Home).
    void Reset();
    /// Destroys every transient object of the level, keeping the container.
    void SoftClearTrash();
    void Win();
    void Lose();
    /// Whether the player belongs to the A/B sample "boss-maps" (offered; no game flow asks).
    bool ABMapBoss() const;

    StateEvent onStateChanged;
    engine::Ref<MenuHome> menuHome;
    engine::Ref<MenuGame> menuGame;
    engine::Ref<MenuLose> menuLose;
    engine::Ref<MenuWin> menuWin;
    engine::Ref<engine::SceneObject> trash;
    /// Effects catalogue; other components reach it through the game.
    engine::Ref<VfxManager> vfxManager;
    /// The arena console; each level hands it its player.
    engine::Ref<CombatController> combatController;
    engine::Ref<Map> map;

  private:
    void ClearTrash();
    /// The level built from `asset` under the game, or null (reported once) when it cannot be.
    Map* BuildLevel(const std::shared_ptr<engine::TemplateAsset>& asset);
    std::set<std::string> _brokenLevels;
    void HideAllMenus();
    States _state = States::None;
};

}  // namespace popjoust
