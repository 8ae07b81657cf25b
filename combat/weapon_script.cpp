/*
 * Turns the contacts of a held weapon into fight results. A trigger contact is sorted by what was
 * touched: a balloon goes to the rider's or the boss's balloon handling, and another weapon goes
 * to a clash that pushes fighters back through their WeaponAbilities and wears shields down. The
 * `activated` flag gates every result, and a resolved clash clears it so the same swing can't
 * clash twice. A weapon leaves play either by running out of HP or by being thrown off as a loose
 * physics body.
 */
#include "combat/weapon_script.h"

#include "combat/boss.h"
#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "platform/physics/contact.h"
#include "platform/physics/physics.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER_ENUM(WeaponScript::WeaponType,
                 {{"Default", WeaponScript::WeaponType::Default},
                  {"SimpleShield", WeaponScript::WeaponType::SimpleShield},
                  {"Sword", WeaponScript::WeaponType::Sword},
                  {"Spear", WeaponScript::WeaponType::Spear},
                  {"Katana", WeaponScript::WeaponType::Katana},
                  {"Driller", WeaponScript::WeaponType::Driller},
                  {"RoundShield", WeaponScript::WeaponType::RoundShield},
                  {"Hookshot", WeaponScript::WeaponType::Hookshot},
                  {"Boomerang", WeaponScript::WeaponType::Boomerang},
                  {"Flail", WeaponScript::WeaponType::Flail},
                  {"BossShield", WeaponScript::WeaponType::BossShield}});

PJ_REGISTER(WeaponScript, NovraBehaviour) {
    t.Field("ID", &WeaponScript::ID)
        .Field("weaponType", &WeaponScript::weaponType)
        .Field("activated", &WeaponScript::activated)
        .Field("HP", &WeaponScript::HP)
        .Field("isPlayer", &WeaponScript::isPlayer)
        .Field("initAngle", &WeaponScript::initAngle);
}

PJ_REGISTER(WeaponCollect, NovraBehaviour) {
    t.Field("weaponObjects", &WeaponCollect::weaponObjects)
        .Field("weaponID", &WeaponCollect::weaponID);
}

// Switches on the one model picked by weaponID; an index outside the list shows nothing. The other
// models are not switched off here, so they have to start inactive.
void WeaponCollect::Start() {
    if (weaponID >= 0 && weaponID < static_cast<int>(weaponObjects.size()))
        if (engine::SceneObject* o = weaponObjects[static_cast<size_t>(weaponID)].Alive())
            o->SetActive(true);
}

// Searched afresh on each call, so the answer follows the weapon's current parent. It can be null,
// which is why callers test it before use.
WeaponAbilities* WeaponScript::owner() const {
    return object().GetComponentInParent<WeaponAbilities>();
}

void WeaponScript::PlayCollision() {
    PlayGameSoundVaried("Wea_Co_Collision", 1.0f, 0.8f, 1.2f);
}

void WeaponScript::PlayKaPow() {
    Game* g = game();
    if (VfxManager* v = g ? g->vfxManager.Alive() : nullptr)
        v->GetNPlayVfx("KaPow", transform().position(), glm::quat(1, 0, 0, 0), 0.5f);
}

void WeaponScript::OnTriggerEnter(const engine::Contact& c) {
    engine::SceneObject* other = c.object.Alive();
    if (!other) return;
    if (BalloonScript* balloon = other->GetComponent<BalloonScript>();
        balloon && weaponType != WeaponType::BossShield) {
        // A balloon of neither a rider nor a boss is ignored.
        if (Character* ch = other->GetComponentInParent<Character>())
            HitHead(ch, balloon);
        else if (Boss* boss = other->GetComponentInParent<Boss>())
            HitBossHead(boss, balloon);
    }
    // Weapon against weapon is resolved once, from the player's side.
    // A fighter's own weapons touching each other mean nothing.
    if (WeaponScript* w = other->GetComponent<WeaponScript>();
        w && isPlayer && w->owner() != owner())
        CheckOtherWeapon(w);
}

// The struck weapon's kind picks the rule; whether this one is a shield is weighed inside each
// branch.
void WeaponScript::CheckOtherWeapon(WeaponScript* other) {
    if (!other) return;
    if (other->isShield())
        HitShield(other);
    else
        HitWeapon(other);
}

// Both weapons must be active, otherwise the touch has no effect at all.
void WeaponScript::HitWeapon(WeaponScript* other) {
    if (!activated) return;
    if (!other->activated) return;
    const bool selfShield =
        weaponType == WeaponType::SimpleShield || weaponType == WeaponType::RoundShield;
    // The other fighter is pushed back in every such clash, while a holder striking with a simple
    // or round shield stands firm.
    if (WeaponAbilities* o = other->owner()) o->StepBack(15.0f);
    if (!selfShield)
        if (WeaponAbilities* s = owner()) s->StepBack(15.0f);
    PlayCollision();
    PlayKaPow();
    activated = false;
}

// An active weapon touching an idle shield makes only the sound: no push, no wear.
void WeaponScript::HitShield(WeaponScript* other) {
    if (!activated) return;
    PlayCollision();
    if (!other->activated) return;
    // Shield on shield pushes both fighters and costs each shield one HP.
    if (isShield()) {
        if (WeaponAbilities* o = other->owner()) o->StepBack(15.0f);
        if (WeaponAbilities* s = owner()) s->StepBack(15.0f);
        LoseHealth();
    } else if (WeaponAbilities* s = owner()) {
        // Only the striker is pushed here, twice as hard by a boss shield (30 against 15).
        s->StepBack(other->weaponType == WeaponType::BossShield ? 30.0f : 15.0f);
    }
    other->LoseHealth();
    PlayKaPow();
    activated = false;
}

// Equal isPlayer values mean the same side, so the touch is dropped. A shield stuns the balloon's
// fighter and returns before anything breaks. `activated` stays set, so one swing can hit several
// balloons.
void WeaponScript::HitHead(Character* character, BalloonScript* balloon) {
    if (!activated || !character || isPlayer == character->isPlayer) return;
    if (isShield()) {
        if (auto* w = character->object().GetComponentInParent<WeaponAbilities>()) w->Stunned();
        return;
    }
    if (BalloonManager* bm = character->balloonManager.Alive()) bm->BreakBalloon(balloon);
}

// Shields get no special case here: any active weapon from another owner reaches HeadExplode.
void WeaponScript::HitBossHead(Boss* boss, BalloonScript* balloon) {
    if (!activated || !boss) return;
    // The boss's arms swing close to its own balloons; only the other side's weapons count.
    if (WeaponAbilities* mine = owner(); mine && mine == boss->weaponAbilities.Raw()) return;
    boss->HeadExplode(balloon);
}

// With HP 2, the first blow leaves 1 and the weapon stays; the second reaches 0 and destroys it.
void WeaponScript::LoseHealth() {
    HP -= 1;
    if (HP > 0) return;
    PlayKaPow();
    engine::Destroy(&object());
}

// Moving the weapon under the trash object takes it away from its fighter, so owner() no longer
// leads there. The sideways speed is at least 2 either way, never 0.
void WeaponScript::DiscardWeapon(bool goingLeft) {
    Game* g = game();
    object().SetParent(g ? g->trash.Alive() : nullptr, true);
    activated = false;
    using engine::Random::Range;
    // Inclusive integer ranges, drawn in this order.
    const int x = goingLeft ? Range(-10, -2) : Range(2, 10);
    // Each draw has its own statement because C++ leaves the evaluation order of function
    // arguments open, which could change the sequence.
    const int y = Range(-10, 10);
    const int z = Range(-10, 10);
    const int ax = Range(-10, 10);
    const int ay = Range(4, 10);
    const int az = Range(-10, -2);
    // Held weapons ride on their fighter's kinematic body (a body nested in another upsets the
    // fighter's own contacts); thrown away, the weapon falls on a body of its own.
    engine::Rigidbody* b = object().GetComponent<engine::Rigidbody>();
    // A body already on the weapon is reused; one is added only when missing.
    if (!b) b = object().AddComponent<engine::Rigidbody>();
    b->useGravity = true;
    b->isKinematic = false;
    b->AddForce(glm::vec3(x, y, z), engine::ForceMode::VelocityChange);
    b->AddTorque(glm::vec3(ax, ay, az), engine::ForceMode::VelocityChange);
}

}  // namespace popjoust
