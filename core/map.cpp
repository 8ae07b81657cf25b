#include "core/map.h"

#include <algorithm>
#include <vector>

#include "combat/boss.h"
#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "core/data_manager.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/combat_controller.h"
#include "fighters/talent.h"
#include "menus/menu_home.h"
#include "menus/talent_setter.h"
#include "menus/vehicle_setter.h"
#include "platform/log/log.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/backend.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"

namespace popjoust {

PJ_REGISTER_ENUM(Map::MapType,
                 {{"Default", Map::MapType::Default}, {"BossMap", Map::MapType::BossMap}});
PJ_REGISTER(Map, NovraBehaviour) {
    t.Field("mapType", &Map::mapType)
        .Field("cameraPos", &Map::cameraPos)
        .Field("playerCharacter", &Map::playerCharacter)
        .Field("enemyCharacter", &Map::enemyCharacter)
        .Field("bossCharacter", &Map::bossCharacter)
        .Field("barrier", &Map::barrier);
}

std::string Map::MissingField() const {
    if (!playerCharacter) return "playerCharacter";
    if (!barrier) return "barrier";
    if (!cameraPos) return "cameraPos";
    return "";
}

void Map::Awake() {
    NovraBehaviour::Awake();
    std::string missing = MissingField();
    if (!missing.empty()) {
        // A damaged level cannot be played: it goes away and the home screen stays up.
        engine::log::Error(
            "level {}: required field '{}' is not set (missing, or of the wrong type)",
            object().name, missing);
        _valid = false;
        engine::Destroy(&object());
        return;
    }
    // The talent selector hands its choice to this level's player when Play is pressed.
    Game* g = game();
    MenuHome* home = g ? g->menuHome.Alive() : nullptr;
    if (TalentSetter* t = home ? home->talentSetter.Alive() : nullptr) {
        TalentScript* slot = playerCharacter->object().GetComponent<TalentScript>();
        if (!slot) slot = playerCharacter->object().AddComponent<TalentScript>();
        t->playerTalentScript = slot;
    }
}

void Map::Start() {
    if (!_valid) return;
    Game* g = game();
    if (CombatController* console = g ? g->combatController.Alive() : nullptr) {
        console->playerCharacter = playerCharacter;
        console->ResetController();
    }
    // The showroom re-applies the player's stored choice to every new level.
    MenuHome* home = g ? g->menuHome.Alive() : nullptr;
    if (VehicleSetter* v = home ? home->vehicleSetter.Alive() : nullptr)
        v->KeepBody(playerCharacter.Alive());
    else
        playerCharacter->ChangeVehicle(0);
    ReserveEffects();
    const size_t thrown = ReserveWeapons();
    PrepareGameSounds();
    PrepareMeshes();
    // Spares and kept effects are in place: the scene's and the frames' lists can hold them.
    scene().ReserveTicks();
    engine::Tween::KeepRoom(scene(), 128);  // a fight's swings, knocks and pulses on top
    engine::KeepRoutineRoom(8 * 1024);      // its first delayed calls and timetables
    if (auto* render = scene().FindService<engine::RenderSystem>()) render->ReserveForScene();
    engine::KeepTextLayoutRoom(scene());  // labels the fight first shows or lengthens
    engine::PhysicsWorld::Of(scene()).KeepRoom(thrown);
}

int Map::GainableBalloons() const {
    std::vector<BalloonCollect*> pickups;
    object().GetComponentsInChildren(pickups, true);
    int n = 1;  // the backup talent's
    for (const BalloonCollect* p : pickups)
        if (!p->collected) n += std::max(p->balloonID, 0);
    return n;
}

namespace {
// Balloons a side starts with, over all its balloon sets (a boss has one per part).
int StartingBalloons(engine::SceneObject* side) {
    if (!side) return 0;
    std::vector<BalloonManager*> sets;
    side->GetComponentsInChildren(sets, true);
    int n = 0;
    for (const BalloonManager* s : sets)
        n += std::max(s->initBalloonCount, 0);
    return n;
}
}  // namespace

void Map::ReserveEffects() {
    Game* g = game();
    VfxManager* vfx = g ? g->vfxManager.Alive() : nullptr;
    if (!vfx) return;
    Character* player = playerCharacter.Alive();
    Character* enemy = enemyCharacter.Alive();
    Boss* boss = bossCharacter.Alive();
    // A balloon bursts once, so a side never plays more bursts at once than it has balloons.
    const int playerBalloons =
        player ? StartingBalloons(&player->object()) + GainableBalloons() : 0;
    const int enemyBalloons = enemy  ? StartingBalloons(&enemy->object())
                              : boss ? StartingBalloons(&boss->object())
                                     : 0;
    vfx->Reserve("PlayerExplode", static_cast<size_t>(playerBalloons));
    vfx->Reserve("EnemyExplode", static_cast<size_t>(enemyBalloons));
    // A stunned rider stays out of the fight longer than its stars last: one each.
    vfx->Reserve("Stun", static_cast<size_t>((player ? 1 : 0) + (enemy ? 1 : 0)));
    // One blast for each totem part lost.
    if (boss) vfx->Reserve("NukeExplosion", boss->totemBossPartsList.size());
    // Every kept effect may play under the trash at once.
    if (engine::SceneObject* trash = g->trash.Alive()) trash->ReserveChildren(vfx->PooledCount());
}

size_t Map::ReserveWeapons() {
    Character* player = playerCharacter.Alive();
    WeaponAbilities* w = player ? player->object().GetComponent<WeaponAbilities>() : nullptr;
    if (!w) return 0;
    // Every hand that touches a pickup takes its weapon.
    const int hands = w->hasFourArms() ? WeaponAbilities::HANDS : 2;
    std::vector<WeaponCollect*> pickups;
    object().GetComponentsInChildren(pickups, true);
    std::vector<std::pair<int, int>> wanted;  // weapon number, spares
    for (const WeaponCollect* p : pickups) {
        if (p->collected || p->weaponID <= 0) continue;
        auto it = std::find_if(wanted.begin(), wanted.end(),
                               [p](const auto& e) { return e.first == p->weaponID; });
        if (it == wanted.end())
            wanted.emplace_back(p->weaponID, hands);
        else
            it->second += hands;
    }
    size_t thrown = 0;  // each weapon taken throws the one held away, onto a body of its own
    for (const auto& [number, count] : wanted) {
        w->ReserveWeapons(number, count);
        thrown += static_cast<size_t>(count);
    }
    return thrown;
}

void Map::PrepareMeshes() {
    // Primitive meshes are made at their first draw: the barrier's would be made mid-fight.
    std::vector<engine::MeshFilter*> filters;
    object().GetComponentsInChildren(filters, true);
    for (const engine::MeshFilter* f : filters)
        f->sharedMesh();
}

void Map::SpawnBarrier() {
    Game* g = game();
    if (!g || g->state() != Game::States::Playing || _barrierSpawned) return;
    StartRoutine(ShowBarrier());
}

engine::Routine Map::ShowBarrier() {
    co_await engine::Wait(0.5);
    if (barrier) {
        barrier->SetActive(true);
        barrier->transform().SetLocalScale(glm::vec3(0.0f));
        engine::Tween::ScaleUniform(barrier.Alive(), 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
    }
    _barrierSpawned = true;
    if (Character* enemy = enemyCharacter.Alive())
        enemy->StartEnemyPattern();
    else if (Boss* boss = bossCharacter.Alive())
        boss->StartEnemyPattern();
}

namespace {
// The fight is decided: the attack buttons go at once, before the end screen comes.
void DropConsole() {
    Game* g = Game::instance();
    if (CombatController* console = g ? g->combatController.Alive() : nullptr)
        console->ResetController();
}
}  // namespace

void Map::EndGame(Character* character) {
    DropConsole();
    StartRoutine(EndAfterDelay(character));
}

engine::Routine Map::EndAfterDelay(engine::Ref<Character> character) {
    co_await engine::Wait(0.5);
    if (Character* e = enemyCharacter.Alive()) e->StopCombatMove();
    if (Character* c = character.Alive()) c->StopCombatMove();
    Game* g = game();
    if (!g) co_return;
    bool enemyDied = enemyCharacter && character.Raw() == enemyCharacter.Raw();
    if (enemyDied) {
        g->SetState(Game::States::Win);
    } else {
        g->SetState(Game::States::Lose);
        AddCustomEvent(0);
    }
}

void Map::EndGameBoss() {
    DropConsole();
    if (Game* g = game()) g->SetState(Game::States::Win);
}

void Map::ResetAllSounds() {
    if (Character* p = playerCharacter.Alive()) p->CancelAllSounds();
    if (Character* e = enemyCharacter.Alive()) e->CancelAllSounds();
}

}  // namespace popjoust
