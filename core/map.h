#pragma once
// Root component of a level asset: the track, the arena barrier, the camera anchor, the fighters.
#include <cstddef>
#include <string>

#include "core/novra_behaviour.h"
#include "platform/routines/routine.h"

namespace popjoust {

class Boss;
class Character;

class Map : public NovraBehaviour {
  public:
    enum class MapType : int32_t { Default = 0, BossMap = 1 };

    /// Checks the required references (a broken level removes itself) and binds the player.
    void Awake() override;
    /// Puts the saved vehicle on the player's fighter.
    void Start() override;

    /// Shows the arena barrier 0.5 s later (only while playing and before it shows).
    void SpawnBarrier();
    /// A fighter died: 0.5 s later both stop and the level is won or lost.
    void EndGame(Character* character);
    /// The boss died: win at once.
    void EndGameBoss();
    /// Stops the fighters' looping vehicle sounds (before the level is destroyed).
    void ResetAllSounds();

    /// Name of the first required reference that is missing, or "" when the level is whole.
    std::string MissingField() const;
    /// Whether the level passed its check when it was built.
    bool valid() const { return _valid; }
    /// Balloons the player can gain in this level: its pickups' and the backup talent's.
    int GainableBalloons() const;

    MapType mapType = MapType::Default;
    engine::Ref<engine::SceneObject> cameraPos;
    engine::Ref<Character> playerCharacter;
    engine::Ref<Character> enemyCharacter;
    /// The boss of a boss level (no enemy rider then).
    engine::Ref<Boss> bossCharacter;
    engine::Ref<engine::SceneObject> barrier;
    bool _barrierSpawned = false;

  private:
    /// Keeps as many of the fight's effects ready as the level can play at once.
    void ReserveEffects();
    /// Builds the weapons the player's hands can take from the level's pickups; returns how
    /// many weapons they may throw away (one for each taken).
    size_t ReserveWeapons();
    /// Makes the level's generated meshes now, shown or not.
    void PrepareMeshes();
    engine::Routine ShowBarrier();
    engine::Routine EndAfterDelay(engine::Ref<Character> character);
    bool _valid = true;
};

}  // namespace popjoust
