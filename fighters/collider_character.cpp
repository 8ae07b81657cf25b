/*
 * Sorts the contacts of one volume by its ID: volumes other than the body can take weapons, the
 * body alone reports ground, wall and obstacle collisions, and either sort can pick up balloons.
 * Start fills unset references from the fighter above it in the hierarchy. Triggers then hand
 * pickups to the fighter's components and destroy them, while collisions call the vehicle or the
 * fighter. The enabled flag gates only the trigger path, so a disabled body volume still tracks
 * the ground.
 */
#include "fighters/collider_character.h"

#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "core/game_sound.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/vehicle.h"
#include "platform/physics/contact.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(ColliderCharacter, NovraBehaviour) {
    t.Field("character", &ColliderCharacter::character)
        .Field("balloonManager", &ColliderCharacter::balloonManager)
        .Field("vehicleScript", &ColliderCharacter::vehicleScript)
        .Field("ID", &ColliderCharacter::ID);
}

void ColliderCharacter::Start() {
    if (!character) character = object().GetComponentInParent<Character>();
    // With no fighter found the other references keep their values; the handlers test each one
    // before using it.
    Character* c = character.Alive();
    if (!c) return;
    if (!balloonManager) balloonManager = c->balloonManager;
    if (!vehicleScript) vehicleScript = c->object().GetComponent<VehicleScript>();
}

void ColliderCharacter::OnTriggerEnter(const engine::Contact& c) {
    if (!_colliderEnabled) return;
    engine::SceneObject* other = c.object.Alive();
    if (!other) return;
    if (ID != BODY_ID) {
        if (WeaponCollect* weapon = other->GetComponent<WeaponCollect>()) {
            // No collected mark: two hands touching it in one step both take it.
            Character* ch = character.Alive();
            if (WeaponAbilities* w = ch ? ch->object().GetComponent<WeaponAbilities>() : nullptr)
                w->CollectWeapon(ID, &object(), weapon->weaponID);
            engine::Destroy(other);
        }
    }
    // The same contact also goes through the balloon step.
    BalloonCollect* pickup = other->GetComponent<BalloonCollect>();
    // Skipping a pickup already marked collected keeps a second volume from granting the same
    // balloons again.
    if (!pickup || pickup->collected) return;
    pickup->Collected();
    PlayGameSoundVaried("Ve_Com_BallonObtain", 2.0f, 0.8f, 1.2f);
    if (balloonManager) balloonManager->GetBalloons(pickup->balloonID);
    engine::Destroy(other);
}

void ColliderCharacter::OnCollisionEnter(const engine::Contact& c) {
    if (ID != BODY_ID) return;
    if (c.CompareTag("Ground") && vehicleScript) vehicleScript->IsOnGround(true);
    // No dash test is made here: the call goes out on every wall contact of the body.
    if (c.CompareTag("ColliderWall"))
        if (Character* ch = character.Alive()) ch->SpinnerRushCancel();
    if (c.CompareTag("Obstacle"))
        if (Character* ch = character.Alive()) ch->TouchObstacle(c.collider.Alive());
}

void ColliderCharacter::OnCollisionExit(const engine::Contact& c) {
    if (ID != BODY_ID) return;
    if (c.CompareTag("Ground") && vehicleScript) vehicleScript->IsOnGround(false);
}

}  // namespace popjoust
