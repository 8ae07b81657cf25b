// The special abilities of the vehicle table: the walker's jump and ground shatter, the
// spinner's wind-up and dash, the spider's arm switch.
#include <glm/gtc/quaternion.hpp>

#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "fighters/character.h"
#include "fighters/vehicle.h"
#include "platform/random/random.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

namespace {
// Null when there is no game or its effects manager is gone; callers then skip the effect and
// carry on with the ability.
VfxManager* Effects() {
    Game* g = NovraBehaviour::game();
    return g ? g->vfxManager.Alive() : nullptr;
}
}  // namespace

// _isUsingAbility blocks the button while an ability runs. JumpLanding clears it for the walker
// and the last delayed callback of SpinnerRush for the spinner, so a path that skips those would
// leave the button blocked.
void VehicleScript::SelectAbility() {
    if (_isUsingAbility) return;
    const Vehicle* v = current();
    if (!v) return;
    switch (v->vehicleType) {
        case VehicleType::Spinner:
            SpinnerRush();
            _isUsingAbility = true;
            break;
        case VehicleType::Walker:
            Jump();
            _isUsingAbility = true;
            break;
        case VehicleType::Spider:
            // Always ready: the switch runs at once and never blocks the button.
            SwitchArmGroup();
            break;
        case VehicleType::Default:
        case VehicleType::Drone:
            break;
    }
}

void VehicleScript::Jump() {
    const Vehicle* v = current();
    if (v && v->animator) v->animator->SetBool("Jump", true);
    PlayGameSoundVaried("Ve_Wal_JumpPrepare", 1.0f, 0.8f, 1.2f);
    if (Character* c = _character.Alive()) c->canMove = false;
}

// Second stage of the walker jump: Jump only crouches, this launches, and JumpLanding ends it once
// IsOnGround reports a contact.
void VehicleScript::StartJump() {
    _isJumping = true;
    const Vehicle* v = current();
    if (Character* c = _character.Alive()) c->Jump(v ? v->vehicleStats.JUMP_STRENGTH : 0.0f);
    PlayGameSoundVaried("Ve_Wal_JumpStart", 1.0f, 0.8f, 1.2f);
    // The delay keeps a contact at take-off from ending the jump: one at 0.1 s is ignored, a new
    // one at 0.3 s lands.
    InvokeCallback(LANDING_ARM_DELAY, [this] { _canTouchGround = true; });
}

void VehicleScript::JumpLanding() {
    const Vehicle* v = current();
    if (v && v->animator) v->animator->SetBool("Jump", false);
    PlayGameSoundVaried("Ve_Wal_JumpLand", 1.0f, 0.6f, 1.0f);
    // All three flags go back together, so the next jump has to launch and arm its landing again.
    _isJumping = false;
    _isUsingAbility = false;
    _canTouchGround = false;
    Character* c = _character.Alive();
    if (VfxManager* fx = Effects())
        fx->PlayVFXShatter(fx->GetTemplate("GroundShatter"), transform().position(),
                           glm::quat(1, 0, 0, 0), 1.0f, c && c->isPlayer);
}

void VehicleScript::SwitchArmGroup() {
    // Covers a call made before Start has found the component.
    if (!_weaponAbilities) _weaponAbilities = object().GetComponent<WeaponAbilities>();
    if (WeaponAbilities* w = _weaponAbilities.Alive()) w->SwitchArmGroup();
    PlayGameSoundVaried("Ve_Spid_ChangeWeapon", 1.0f, 0.8f, 1.2f);
}

// Runs in three stages counted from the press: wind-up with a 4x animator at 0 s, dash at 1 s,
// normal speed and a ready button at 2 s.
void VehicleScript::SpinnerRush() {
    if (Character* c = _character.Alive()) c->canMove = false;
    SetAnimSpeed(4.0f);
    PlayGameSoundVaried("Ve_Spin_ChargePrepare", 1.0f, 0.8f, 1.2f);
    const glm::quat q = transform().rotation();
    // The vehicle's forward is its local x axis. Unrotated at the origin, the charge effect sits
    // at (-0.5, -0.25, 0), behind and slightly below.
    const glm::vec3 forward = q * glm::vec3(1, 0, 0);
    if (VfxManager* fx = Effects())
        fx->PlayVfxCooldown(fx->GetTemplate("SpinnerCharge"),
                            transform().position() - 0.25f * glm::vec3(0, 1, 0) - 0.5f * forward,
                            glm::quat(1, 0, 0, 0), &object(), 1.0f, SPINNER_WINDUP);
    InvokeCallback(SPINNER_WINDUP, [this] {
        Character* c = _character.Alive();
        if (c) c->SpinnerRush();
        // The axes are read at launch: the fighter may have turned during the wind-up.
        const glm::quat r = transform().rotation();
        // Unrotated at the origin, the launch effect sits at (1.5, 0.5, 0), ahead of the vehicle
        // and above it.
        const glm::vec3 d = r * glm::vec3(1, 0, 0);
        const glm::vec3 u = r * glm::vec3(0, 1, 0);
        if (VfxManager* fx = Effects())
            fx->PlayVfxSpinnerRush(fx->GetTemplate("SpinnerRush"),
                                   transform().position() + 1.5f * d + 0.5f * u, r, &object(), 1.0f,
                                   1.0f, c && c->isPlayer);
        PlayGameSoundVaried("Ve_Spin_ChargeLaunch", 1.0f, 0.8f, 1.2f);
        // Nested in the first callback so that the cooldown counts from the dash and not from the
        // press.
        InvokeCallback(SPINNER_COOLDOWN, [this] {
            SetAnimSpeed(1.0f);
            _isUsingAbility = false;
        });
    });
}

}  // namespace popjoust
