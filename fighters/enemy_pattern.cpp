// The enemy rider's timed script: fixed cycles per difficulty, no sensing and no randomness.
#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "fighters/character.h"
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

engine::Routine EnemyPattern(Character* c) {
    for (;;) {
        switch (c->difficulty) {
            case Difficulty::Easy:
                co_await engine::Wait(2);
                c->SelectPunch(true);
                co_await engine::Wait(4);
                c->SelectPunch(false);
                co_await engine::Wait(2);
                break;
            case Difficulty::Normal:
                c->StartCombatMove(-1);
                co_await engine::Wait(2);
                c->StopCombatMove();
                co_await engine::Wait(1);
                c->SelectPunch(true);
                co_await engine::Wait(4);
                c->SelectPunch(false);
                co_await engine::Wait(2);
                c->StartCombatMove(1);
                co_await engine::Wait(1);
                c->StopCombatMove();
                co_await engine::Wait(1);
                c->SelectPunch(false);
                break;
            case Difficulty::Hard:
                c->StartCombatMove(-1);
                co_await engine::Wait(2);
                c->StopCombatMove();
                c->SelectPunch(true);
                co_await engine::Wait(2);
                c->StartCombatMove(1);
                co_await engine::Wait(1);
                c->StopCombatMove();
                c->SelectPunch(false);
                co_await engine::Wait(2);
                break;
            case Difficulty::VeryHard:
                c->StartCombatMove(-1);
                co_await engine::Wait(2);
                c->StopCombatMove();
                c->SelectPunch(true);
                co_await engine::Wait(2);
                c->SelectPunch(false);
                co_await engine::Wait(2);
                c->StartCombatMove(1);
                co_await engine::Wait(1);
                c->StopCombatMove();
                c->SelectPunch(false);
                co_await engine::Wait(2);
                c->SelectPunch(true);
                co_await engine::Wait(2);
                break;
            case Difficulty::Default:
                // No cycle: idle without spinning, and notice a difficulty set later.
                co_await engine::Wait(1);
                break;
        }
    }
}

}  // namespace

void Character::SelectPunch(bool isLeft) {
    if (_isDead) return;
    if (WeaponAbilities* w = object().GetComponent<WeaponAbilities>()) w->SelectAttack(isLeft);
}

bool Character::patternRunning() const {
    return _patternRoutine && scene().routines().IsRunning(_patternRoutine);
}

void Character::StartEnemyPattern() {
    if (isPlayer || _isDead) return;
    if (Game* g = game(); g && g->state() == Game::States::Win) return;
    if (patternRunning()) return;
    _patternRoutine = StartRoutine(EnemyPattern(this));
}

void Character::CancelEnemyPattern() {
    speed = 0.0f;
    if (isPlayer || !_patternRoutine) return;
    StopRoutine(_patternRoutine);
    _patternRoutine = {};
}

}  // namespace popjoust
