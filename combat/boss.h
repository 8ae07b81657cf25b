#pragma once
// A boss standing in the arena: the part whose arms fight, a fixed attack timetable per kind
// and difficulty, the totem's stack that loses a part per emptied balloon set, the shield
// stances, and the win when its last balloons are gone.
#include <memory>
#include <string>
#include <vector>

#include "combat/boss_part.h"
#include "core/novra_behaviour.h"
#include "fighters/character.h"
#include "platform/render/sprite.h"
#include "platform/routines/routine.h"

namespace popjoust {

class BalloonManager;
class BalloonScript;
class WeaponAbilities;

class Boss : public NovraBehaviour {
  public:
    enum class BossType : int32_t { Default = 0, Totem = 1, Shield = 2, Spikes = 3 };

    /// Spacing of the totem's parts once restacked.
    static constexpr float TOTEM_STEP = 2.5f;
    /// Seconds the restacking glide takes.
    static constexpr float RESTACK_TIME = 0.5f;
    /// Push on the player when a totem part falls.
    static constexpr float PART_LOSS_PUSH = 30.0f;

    /// Checks that the authored boss can be beaten (an error naming the level otherwise).
    void Awake() override;
    /// Shows the body of its kind, fits the current part's weapons and trims the totem.
    void Start() override;

    /// Totem parts kept for a difficulty (index 0 to 2 x difficulty; one otherwise).
    static int TotemPartsKept(Difficulty d);

    /// An attack with the current part's left or right hand, unless dead.
    void SelectPunch(bool isLeft);
    /// A weapon touched one of the boss's balloons: it breaks through its own manager.
    void HeadExplode(BalloonScript* balloon);
    /// The balloons of `part` are gone (null: no part left): the totem loses that part,
    /// any other boss is defeated.
    void Die(BossPart* part);
    /// Starts the timetable of its kind (not after a win, never twice).
    void StartEnemyPattern();
    /// Stops the timetable.
    void CancelEnemyPattern();
    /// Whether the timetable runs.
    bool patternRunning() const;

    /// The shield boss's stances on the current part (1 s tweens).
    void AttackStance();
    void GuardStance();

    /// What makes this boss unbeatable as authored ("" when it can be fought).
    std::string ContentError() const;
    bool isDead() const { return _isDead; }
    /// The authored boss could not be fought: the fight is given as won when it starts.
    bool broken() const { return _broken; }

    Difficulty difficulty = Difficulty::Default;
    BossType bossType = BossType::Default;
    engine::RoutineHandle _patternRoutine;
    bool _isDead = false;
    engine::Ref<WeaponAbilities> weaponAbilities;
    engine::Ref<BalloonManager> balloonManager;
    engine::Ref<engine::SceneObject> totemObject;
    engine::Ref<engine::SceneObject> shieldObject;
    engine::Ref<engine::SceneObject> spikesObject;
    std::vector<engine::Ref<BossPart>> totemBossPartsList;
    engine::Ref<BossPart> shieldBossPart;
    engine::Ref<BossPart> spikesBossPart;
    engine::Ref<BossPart> currentBossPart;
    std::shared_ptr<engine::Sprite> bossIconSprite;

  private:
    void TotemLosePart(BossPart* part);
    void MakeCurrent(BossPart* part);
    void Defeated();
    void PlayPartLoss();
    std::string LevelName() const;

    bool _broken = false;
    bool _setUp = false;
};

}  // namespace popjoust
