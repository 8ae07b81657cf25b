#pragma once
// A fighter's arms and hands: the weapon fitted in each hand, the upgrade state of each hand,
// the attack motions, the pre-fight weapon rules, and the step-back and stun interruptions.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combat/weapon_script.h"
#include "core/novra_behaviour.h"
#include "platform/assets/template.h"
#include "platform/scene/ref.h"

namespace popjoust {

class BalloonManager;
class Boss;
class BossPart;
class Character;
class ColliderCharacter;

/// Which arm: hand index = kind - 1 for the four real arms.
enum class ArmType : int32_t {
    Default = 0,
    LeftArm = 1,
    RightArm = 2,
    OtherLeftArm = 3,
    OtherRightArm = 4
};

/// One arm of a fighter: pivot, hand and the hand's contact volume.
struct Arm {
    ArmType armType = ArmType::Default;
    engine::Ref<engine::SceneObject> arm;
    engine::Ref<engine::SceneObject> hand;
    engine::Ref<ColliderCharacter> colliderCharacter;
};

class WeaponAbilities : public NovraBehaviour {
  public:
    static constexpr int HANDS = 4;
    /// Asset folders of the three tiers.
    static constexpr const char* NORMAL_PATH = "Weapons/Weapon";
    static constexpr const char* UPGRADE_PATH = "WeaponsUpgrades/Weapon";
    static constexpr const char* UPGRADE_UPGRADE_PATH = "WeaponsUpgradesUpgrades/Weapon";

    /// Picks the current arms and fits the starting weapons.
    void Start() override;
    void OnDestroy() override;
    /// Builds, inactive and apart from the fighter, first-tier weapons `number` until `count`
    /// wait: a pickup's weapon fitted in play is then one of them instead of built in that
    /// frame.
    void ReserveWeapons(int number, int count);
    int spareWeaponCount() const { return static_cast<int>(_spareWeapons.size()); }

    /// A boss fights with `part`: its body, arms and hands become the current ones and its
    /// hands get the part's weapons (weapons held by other parts count as absent).
    void SetBossParts(BossPart* part);
    /// The fighter rides the spider.
    void SetSpider() { _hasFourArms = true; }
    /// First arm of that kind, or an empty one.
    Arm GetArm(ArmType type) const;
    /// A pickup (or a rule) puts weapon `weaponToCollect` into hand `handID` at `handPos`.
    void CollectWeapon(int handID, engine::SceneObject* handPos, int weaponToCollect);
    /// Hands out these weapons (1 to 6 at random when `isRandom`), with smoke.
    void SpawnNewWeapons(int firstWeap, int secondWeap, int thirdWeap, int fourthWeap,
                         bool isRandom);
    /// Talents: run the spawn rule at the fight's start.
    void SetWeaponSpawn(bool random) {
        _spawnNewWeapons = true;
        _spawnRandomWeapons = random;
    }
    /// Talents: upgrade gain doubled.
    void WeaponMultiplier() { _weaponMultiplier = true; }
    void MultiplyAttackSpeed(float f) { _attackMultiplier *= f; }

    /// Pre-fight rules, run on the player in this order (the speed check on both fighters).
    void BackupWeapon();
    void CheckAttackSpeed();
    void CheckWeaponSpawn();
    void RemoveDoubleShield();

    /// Shows or hides the spider's second pair of arms.
    void DisplayAdditionnalWeapons(bool on);
    /// The spider folds the pair in use and brings out the other.
    void SwitchArmGroup();
    void ActivateArm(const Arm& a, bool on);

    /// A left or right attack, unless one runs or the fighter is stunned.
    void SelectAttack(bool isLeft);
    /// The end of an attack: arm and body back, window closed (unless interrupted).
    void ResetPosition(engine::SceneObject* arm, WeaponScript* weapon);
    /// Full return to rest; clears every lock and restarts an enemy's pattern.
    void AllReset();
    /// Knock-back after a clash; ends with a full reset 2 s later.
    void StepBack(float stepBackForce);
    /// Stun after a shield blow on a balloon or a ground shatter; 4 s, never stacked.
    void Stunned();

    /// The weapon in a hand slot while it exists (broken or empty: null).
    WeaponScript* WeaponIn(int handID) const;
    /// The weapon number readable from a slot even after it broke (0 when never filled).
    int WeaponIdIn(int handID) const;
    int HandLevel(int handID) const;
    float HandProgress(int handID) const;

    bool isStunned() const { return _isStunned; }
    bool isAttacking() const { return _isAttacking; }
    bool canReset() const { return _canReset; }
    bool switchedToNewArms() const { return _switchedToNewArms; }
    bool hasFourArms() const { return _hasFourArms; }
    float attackMultiplier() const { return _attackMultiplier; }

    /// Hand gauge update (hand, progress, level, levelled up) and show, for the gauges.
    std::function<void(int, float, int, bool)> onUpdateGauge;
    std::function<void(int)> onDisplayGauge;

    float _attackMultiplier = 1.0f;
    std::vector<Arm> arms;
    bool _switchedToNewArms = false;
    engine::Ref<engine::SceneObject> head;
    engine::Ref<engine::SceneObject> body;
    Arm currentLeft, currentRight;
    engine::Ref<engine::SceneObject> currentLeftArm, currentRightArm;
    engine::Ref<engine::SceneObject> currentLeftHand, currentRightHand;
    bool isPlayer = false;
    bool _isStunned = false;
    bool _canReset = true;
    bool _isAttacking = false;
    bool _weaponMultiplier = false;
    bool _hasFourArms = false;
    bool _spawnRandomWeapons = false;
    bool _spawnNewWeapons = false;
    engine::Ref<Character> _character;
    engine::Ref<Boss> _boss;
    std::array<float, HANDS> handProgress{};
    std::array<int, HANDS> handLevel{1, 1, 1, 1};
    std::vector<int> weaponIndex{0, 0, 0, 0};
    std::vector<engine::Ref<WeaponScript>> weaponList{{}, {}, {}, {}};

  private:
    enum class Tier { Normal, Upgrade, UpgradeUpgrade };
    /// Puts a weapon (or none) in a hand, keeping its number for after it breaks.
    void SetWeapon(size_t hand, WeaponScript* w);
    // The number of each hand's weapon, kept here: a broken weapon's memory is gone.
    std::array<int, HANDS> _weaponIds{};
    void FitWeapon(Tier tier, int handID, engine::SceneObject* handPos, int number);
    /// A spare built from `t`, taken out of the spares (null when none waits).
    engine::SceneObject* TakeSpareWeapon(const engine::TemplateAsset& t);
    struct SpareWeapon {
        std::shared_ptr<engine::TemplateAsset> source;
        engine::Ref<engine::SceneObject> weapon;
    };
    std::vector<SpareWeapon> _spareWeapons;
    /// Inactive root holding the spare weapons; it goes with this component.
    engine::Ref<engine::SceneObject> _spareHolder;
    void CheckUpgradeWeapon(int handID, engine::SceneObject* handPos, int number);
    void UpdateGauge(int hand, float progress, int level, bool levelUp);
    void Interrupt();
    void EndInterruption();
    /// The balloons whose eyes show this fighter's state (rider's, or the boss's current part).
    BalloonManager* EyesManager() const;
    void PlayTrail(const char* effect, engine::SceneObject* hand);
    void PlaySmoke(engine::SceneObject* hand);
    void Sound(const char* clip, float volume, float pitchMin, float pitchMax);

    // Motions (d = -1 left, +1 right).
    void SimpleShield(engine::SceneObject* arm, int d, WeaponScript* w);
    void Sword(engine::SceneObject* arm, int d, WeaponScript* w);
    void Spear(engine::SceneObject* arm, int d, WeaponScript* w);
    void Katana(engine::SceneObject* arm, int d, WeaponScript* w);
    void Driller(engine::SceneObject* arm, int d, WeaponScript* w);
    void RoundShield(engine::SceneObject* arm, int d, WeaponScript* w);
};

}  // namespace popjoust
