/*
 * Keeps a fighter's table of vehicle variants and drives the look and looping sound of the current
 * one. Most methods go through current() and do nothing when the table is empty. SetMoveAnim is
 * the entry for driving: it tilts the upper part or sets the animator, then starts the loop
 * through StartMoveAnim once, guarded by _startedMove. That guard is cleared in StopMoveAnim, so
 * the caller has to stop one stretch of movement before the next can start its loop. Ground
 * reports come in through IsOnGround, which may finish a walker jump.
 */
#include "fighters/vehicle.h"

#include "combat/weapon_abilities.h"
#include "core/game_sound.h"
#include "fighters/character.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER_ENUM(VehicleType, {{"Default", VehicleType::Default},
                               {"Drone", VehicleType::Drone},
                               {"Walker", VehicleType::Walker},
                               {"Spider", VehicleType::Spider},
                               {"Spinner", VehicleType::Spinner}});
PJ_REGISTER(VehicleStats, void) {
    t.Field("MOVE_SPEED", &VehicleStats::MOVE_SPEED)
        .Field("SIDEMOVE_SPEED", &VehicleStats::SIDEMOVE_SPEED)
        .Field("GRAVITY", &VehicleStats::GRAVITY)
        .Field("JUMP_STRENGTH", &VehicleStats::JUMP_STRENGTH);
}
PJ_REGISTER(Vehicle, void) {
    t.Field("vehicleType", &Vehicle::vehicleType)
        .Field("vehicleStats", &Vehicle::vehicleStats)
        .Field("upperBody", &Vehicle::upperBody)
        .Field("lowerBody", &Vehicle::lowerBody)
        .Field("upperBodyPos", &Vehicle::upperBodyPos)
        .Field("animator", &Vehicle::animator);
}
PJ_REGISTER(VehicleScript, NovraBehaviour) {
    t.Field("vehicle", &VehicleScript::vehicle);
}

namespace {
// The combined key in a kept buffer: a rider stops its loop on every release of the stick.
void StopLoop(std::string_view clip, const std::string& key) {
    static std::string combined;
    // "Ve_No_Run" with key "Enemy" gives "Ve_No_RunEnemy", so stopping one side's loop names a
    // different sound from the other side's.
    combined.assign(clip).append(key);
    if (auto* s = GameSounds()) s->StopEffect(combined);
}
}  // namespace

void VehicleScript::Start() {
    _character = object().GetComponent<Character>();
    _weaponAbilities = object().GetComponent<WeaponAbilities>();
    // The side's move loops get their players now, not at the first start or stop in a fight.
    if (orlune::SoundManager* s = GameSounds()) {
        // A fighter without a Character component counts as the enemy side.
        const char* key = _character && _character->isPlayer ? kPlayerSoundKey : kEnemySoundKey;
        for (const char* loop : {"Ve_Ho_Float", "Ve_No_Run", "Ve_Spin_Spin"})
            s->Prepare(loop, key);
    }
}

const Vehicle* VehicleScript::current() const {
    if (vehicle.empty()) return nullptr;
    // An index outside the table falls back to the first entry, not the nearest: with three
    // variants, index 5 gives entry 0.
    int i = _currentVehicle < 0 || _currentVehicle >= static_cast<int>(vehicle.size())
                ? 0
                : _currentVehicle;
    return &vehicle[static_cast<size_t>(i)];
}

VehicleStats VehicleScript::GetVehicleStats(VehicleType vehicleType) const {
    for (const Vehicle& v : vehicle)
        if (v.vehicleType == vehicleType) return v.vehicleStats;
    return {};
}

void VehicleScript::SetAnimSpeed(float multiplier) {
    const Vehicle* v = current();
    // Sets the speed outright, so repeated calls do not build up.
    if (v && v->animator) v->animator->speed = multiplier;
}

void VehicleScript::StartMoveAnim(const std::string& player) {
    const Vehicle* v = current();
    if (!v) return;
    // Variants without an animator have a loop only for Drone and Default, those with one only for
    // Spinner; the rest drive silently. StopMoveAnim has to mirror these cases.
    if (!v->animator) {
        if (v->vehicleType == VehicleType::Drone) PlayGameLoop("Ve_Ho_Float", 0.8f, 0.7f, player);
        if (v->vehicleType == VehicleType::Default) PlayGameLoop("Ve_No_Run", 1.0f, 1.0f, player);
        return;
    }
    v->animator->SetBool("Moving", true);
    if (v->vehicleType == VehicleType::Spinner) PlayGameLoop("Ve_Spin_Spin", 1.0f, 1.0f, player);
}

void VehicleScript::StopMoveAnim(const std::string& player) {
    const Vehicle* v = current();
    if (v) {
        if (!v->animator) {
            if (v->vehicleType == VehicleType::Drone) StopLoop("Ve_Ho_Float", player);
            if (v->vehicleType == VehicleType::Default) StopLoop("Ve_No_Run", player);
        } else if (v->vehicleType == VehicleType::Spinner) {
            StopLoop("Ve_Spin_Spin", player);
        }
    }
    // Cleared even when there is no current variant or loop, so the next SetMoveAnim can start
    // afresh.
    _startedMove = false;
}

void VehicleScript::SetMoveAnim(bool isMoving, float moveY) {
    const Vehicle* v = current();
    if (!v) return;
    if (!v->animator) {
        engine::SceneObject* part = v->upperBody.Alive();
        if (isMoving) {
            // The tilt follows the stick: moveY 1 leans to -15 degrees, 0.4 to -6, and a negative
            // value leans the other way.
            if (part)
                engine::Tween::LocalRotate(part, {0.0f, 0.0f, moveY * -15.0f}, 1.0f)
                    .SetEase(engine::Ease::OutBack);
        } else {
            if (part) {
                // The one-second tilt may still be running; ending it first keeps two tweens from
                // turning the same part.
                engine::Tween::Kill(part);
                engine::Tween::LocalRotate(part, glm::vec3(0.0f), 0.5f)
                    .SetEase(engine::Ease::OutBack);
            }
            return;
        }
    } else {
        v->animator->SetBool("Moving", isMoving);
        if (!isMoving) return;
    }
    if (!_startedMove) {
        Character* c = _character.Alive();
        StartMoveAnim(c && c->isPlayer ? kPlayerSoundKey : kEnemySoundKey);
        _startedMove = true;
    }
}

void VehicleScript::IsOnGround(bool a) {
    // A contact that began before the landing was armed only marks the ground: the landing
    // then waits for that contact to end and a new one to begin.
    if (_isJumping && !_isOnGround && _canTouchGround) JumpLanding();
    // Stored last because the landing test needs the previous contact state. Stored earlier, a
    // fresh contact would already read as grounded and the jump would never land.
    _isOnGround = a;
}

void VehicleScript::HasInflated() {
    _hasInflated = true;
    if (Character* c = _character.Alive()) c->ResetGravity();
}

}  // namespace popjoust
