#include "core/map.h"

#include "core/game.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"

namespace popjoust {

PJ_REGISTER_ENUM(Map::MapType,
                 {{"Default", Map::MapType::Default}, {"BossMap", Map::MapType::BossMap}});
PJ_REGISTER(Map, NovraBehaviour) {
    t.Field("mapType", &Map::mapType)
        .Field("cameraPos", &Map::cameraPos)
        .Field("barrier", &Map::barrier);
}

void Map::SpawnBarrier() {
    if (game()->state() != Game::States::Playing || _barrierSpawned) return;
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
}

void Map::EndGameBoss() {
    game()->SetState(Game::States::Win);
}

void Map::ResetAllSounds() {}

}  // namespace popjoust
