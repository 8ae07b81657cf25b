#pragma once
// Root component of a level asset: the track, the arena barrier, the camera anchor, the fighters.
#include "core/novra_behaviour.h"

namespace popjoust {

class Map : public NovraBehaviour {
  public:
    enum class MapType : int32_t { Default = 0, BossMap = 1 };

    /// Shows the arena barrier 0.5 s later (only while playing and not yet shown).
    void SpawnBarrier();
    /// The boss died: win at once.
    void EndGameBoss();
    /// Stops the fighters' looping vehicle sounds (before the level is destroyed).
    void ResetAllSounds();

    MapType mapType = MapType::Default;
    engine::Ref<engine::SceneObject> cameraPos;
    engine::Ref<engine::SceneObject> barrier;
    bool _barrierSpawned = false;

  private:
    engine::Routine ShowBarrier();
};

}  // namespace popjoust
