/*
 * Applies one passive bonus to a fighter by adjusting components on its own object, on the
 * enemy's, or on both. SelectTalent maps the stored choice to one method, and that method looks up
 * the components it needs when it runs. A component or enemy that is not there is skipped, so a
 * bonus may apply in part or not at all. Backup is the one bonus that acts later, through a
 * delayed callback.
 */
#include "fighters/talent.h"

#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/vehicle.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER_ENUM(Talent, {{"Default", Talent::Default},
                          {"Multiplier", Talent::Multiplier},
                          {"Backup", Talent::Backup},
                          {"SpeedBoost", Talent::SpeedBoost},
                          {"AttackBoost", Talent::AttackBoost},
                          {"Slowdown", Talent::Slowdown},
                          {"LunarGravity", Talent::LunarGravity},
                          {"Random", Talent::Random},
                          {"Equalize", Talent::Equalize}});
PJ_REGISTER(TalentScript, NovraBehaviour) {
    t.Field("playerTalent", &TalentScript::playerTalent);
}

// Null without a game, a map or a living enemy. The object comparison keeps an enemy fighter's own
// script from picking itself as the target.
Character* TalentScript::Enemy() const {
    Game* g = game();
    Character* e = g && g->map ? g->map->enemyCharacter.Alive() : nullptr;
    return e && &e->object() != &object() ? e : nullptr;
}

// Meant to run once per set-up: LunarGravity, for one, multiplies the current value, so a second
// call would leave a quarter of the gravity.
void TalentScript::SelectTalent() {
    switch (playerTalent) {
        case Talent::Default:
            break;
        case Talent::Multiplier:
            Multiplier();
            break;
        case Talent::Backup:
            Backup();
            break;
        case Talent::SpeedBoost:
            SpeedBoost();
            break;
        case Talent::AttackBoost:
            AttackBoost();
            break;
        case Talent::Slowdown:
            Slowdown();
            break;
        case Talent::LunarGravity:
            LunarGravity();
            break;
        case Talent::Random:
            Random();
            break;
        case Talent::Equalize:
            Equalize();
            break;
    }
}

void TalentScript::Multiplier() {
    if (auto* w = object().GetComponent<WeaponAbilities>()) w->WeaponMultiplier();
}

void TalentScript::Backup() {
    InvokeCallback(BACKUP_DELAY, [this] {
        // Looked up when the delay ends, not when the talent is chosen, so the balloon goes to the
        // manager present by then. The child search covers a fighter whose Character has no living
        // manager.
        BalloonManager* b = nullptr;
        if (auto* c = object().GetComponent<Character>()) b = c->balloonManager.Alive();
        if (!b) b = object().GetComponentInChildren<BalloonManager>();
        if (b) b->AddBalloon();
    });
}

void TalentScript::SpeedBoost() {
    if (auto* c = object().GetComponent<Character>()) c->SetTalentSpeed(1.5f);
    if (auto* v = object().GetComponent<VehicleScript>()) v->SetAnimSpeed(1.5f);
}

void TalentScript::AttackBoost() {
    // The factor scales the time a motion takes, so 0.5 is faster and the 2.0 in Slowdown is
    // slower.
    if (auto* w = object().GetComponent<WeaponAbilities>()) w->MultiplyAttackSpeed(0.5f);
}

void TalentScript::Slowdown() {
    Character* e = Enemy();
    if (!e) return;
    if (auto* w = e->object().GetComponent<WeaponAbilities>()) w->MultiplyAttackSpeed(2.0f);
    e->SetTalentSpeed(0.5f);
}

void TalentScript::LunarGravity() {
    if (auto* c = object().GetComponent<Character>()) c->gravity *= 0.5f;
}

void TalentScript::Random() {
    if (auto* w = object().GetComponent<WeaponAbilities>()) w->SetWeaponSpawn(true);
    if (Character* e = Enemy())
        if (auto* w = e->object().GetComponent<WeaponAbilities>()) w->SetWeaponSpawn(true);
}

void TalentScript::Equalize() {
    // Writes the same setting as Random with the opposite value, so whichever runs last decides
    // it.
    if (auto* w = object().GetComponent<WeaponAbilities>()) w->SetWeaponSpawn(false);
    if (Character* e = Enemy())
        if (auto* w = e->object().GetComponent<WeaponAbilities>()) w->SetWeaponSpawn(false);
}

}  // namespace popjoust
