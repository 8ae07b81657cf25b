#pragma once
// One weapon instance in a hand (or a pickup's display model): its kind, hit window and hit
// points, and what a contact of its trigger volume means.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "core/novra_behaviour.h"

namespace popjoust {

class Boss;
class Character;
class BalloonScript;
class WeaponAbilities;

class WeaponScript : public NovraBehaviour {
  public:
    /// Weapon kinds; the number is also the weapon number of pickups and asset paths.
    enum class WeaponType : int32_t {
        Default = 0,
        SimpleShield = 1,
        Sword = 2,
        Spear = 3,
        Katana = 4,
        Driller = 5,
        RoundShield = 6,
        Hookshot = 7,
        Boomerang = 8,
        Flail = 9,
        BossShield = 10
    };

    /// Simple, round and boss shields.
    static bool IsShield(WeaponType t) {
        return t == WeaponType::SimpleShield || t == WeaponType::RoundShield ||
               t == WeaponType::BossShield;
    }
    bool isShield() const { return IsShield(weaponType); }

    void OnTriggerEnter(const engine::Contact& c) override;

    /// Chooses between a shield blow and a weapon clash (player's weapon side only).
    void CheckOtherWeapon(WeaponScript* other);
    /// Clash with a striking weapon.
    void HitWeapon(WeaponScript* other);
    /// Blow on a shield.
    void HitShield(WeaponScript* other);
    /// A rider's balloon touched: pops it, or stuns the rider when this is a shield.
    void HitHead(Character* character, BalloonScript* balloon);
    /// A boss's balloon touched: an open window breaks it (a boss's own weapons never do).
    void HitBossHead(Boss* boss, BalloonScript* balloon);
    /// Wears the weapon by one hit; at 0 it breaks (destroyed at the end of the frame).
    void LoseHealth();
    /// Thrown away under the trash node with random spin, falling freely.
    void DiscardWeapon(bool goingLeft);

    /// The fighter holding this weapon (on this object or a parent), or null.
    WeaponAbilities* owner() const;

    int ID = 0;
    WeaponType weaponType = WeaponType::Default;
    bool activated = false;
    int HP = 1;
    bool isPlayer = false;
    glm::vec3 initAngle{0.0f};

  private:
    void PlayCollision();
    void PlayKaPow();
};

/// A weapon pickup on the runner track.
class WeaponCollect : public NovraBehaviour {
  public:
    /// Shows the model of `weaponID`.
    void Start() override;

    std::vector<engine::Ref<engine::SceneObject>> weaponObjects;
    int weaponID = 0;
    bool collected = false;
};

}  // namespace popjoust
