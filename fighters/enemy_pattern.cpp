// The enemy rider's timetables, one pass per difficulty.
#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "fighters/character.h"
#include "fighters/timetable.h"
#include "platform/reflect/type_registry.h"
#include "platform/routines/routine.h"
#include "platform/scene/scene.h"

namespace popjoust {

PJ_REGISTER_ENUM(Difficulty, {{"Default", Difficulty::Default},
                              {"Easy", Difficulty::Easy},
                              {"Normal", Difficulty::Normal},
                              {"Hard", Difficulty::Hard},
                              {"VeryHard", Difficulty::VeryHard}});

namespace {

using K = Beat::Kind;

// Easy only punches, once left and once right, and never drives.
constexpr Beat kEasy[] = {W(2), {K::Left}, W(4), {K::Right}, W(2)};
// From here up, each Back or Forward is ended by a Stop before the next punch.
constexpr Beat kNormal[] = {{K::Back},    W(2), {K::Stop}, W(1), {K::Left}, W(4), {K::Right}, W(2),
                            {K::Forward}, W(1), {K::Stop}, W(1), {K::Right}};
constexpr Beat kHard[] = {{K::Back},    W(2), {K::Stop}, {K::Left},  W(2),
                          {K::Forward}, W(1), {K::Stop}, {K::Right}, W(2)};
// Four punches in a pass (left, right, right, left), against two in the Hard table.
constexpr Beat kVeryHard[] = {{K::Back},    W(2), {K::Stop}, {K::Left},  W(2), {K::Right}, W(2),
                              {K::Forward}, W(1), {K::Stop}, {K::Right}, W(2), {K::Left},  W(2)};

// Default has no table and gives an empty pass.
Timetable PassOf(Difficulty d) {
    switch (d) {
        case Difficulty::Easy:
            return kEasy;
        case Difficulty::Normal:
            return kNormal;
        case Difficulty::Hard:
            return kHard;
        case Difficulty::VeryHard:
            return kVeryHard;
        case Difficulty::Default:
            break;
    }
    return {};
}

// Punch beats use the same SelectPunch as the player's buttons, and drive beats run at full
// strength, 1 or -1. Kinds that are not actions fall through to the default and do nothing.
void Act(Character* c, K kind) {
    switch (kind) {
        case K::Left:
            c->SelectPunch(true);
            break;
        case K::Right:
            c->SelectPunch(false);
            break;
        case K::Forward:
            c->StartCombatMove(1);
            break;
        case K::Back:
            c->StartCombatMove(-1);
            break;
        case K::Stop:
            c->StopCombatMove();
            break;
        default:
            break;
    }
}

}  // namespace

void Character::SelectPunch(bool isLeft) {
    // Checked here so that buttons, keys and the enemy's script all stop attacking once the
    // fighter is dead.
    if (_isDead) return;
    if (WeaponAbilities* w = object().GetComponent<WeaponAbilities>()) w->SelectAttack(isLeft);
}

bool Character::patternRunning() const {
    // A set handle does not prove the routine still runs, so the scene's routines are asked as
    // well.
    return _patternRoutine && scene().routines().IsRunning(_patternRoutine);
}

void Character::StartEnemyPattern() {
    if (isPlayer || _isDead) return;
    if (Game* g = game(); g && g->state() == Game::States::Win) return;
    if (patternRunning()) return;
    // The pass comes from a callback, so difficulty is read when PlayTimetable asks for it, not
    // fixed at this call.
    _patternRoutine = StartRoutine(PlayTimetable([this] { return PassOf(difficulty); },
                                                 [this](Beat::Kind k) { Act(this, k); }));
}

void Character::CancelEnemyPattern() {
    // Zeroed before the guard, so the call also stops the drive of the player or of an enemy with
    // no script.
    speed = 0.0f;
    if (isPlayer || !_patternRoutine) return;
    StopRoutine(_patternRoutine);
    // Clearing the handle makes a repeated cancel return early and lets StartEnemyPattern begin
    // afresh.
    _patternRoutine = {};
}

}  // namespace popjoust
