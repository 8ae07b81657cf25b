/*
 * Stuns opposing fighters who enter a trigger volume while its window, opened by OnSpawn and
 * closed by a timed callback, lasts.
 */
#include "combat/ground_shatter.h"

#include "combat/weapon_abilities.h"
#include "platform/physics/contact.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene_object.h"

namespace popjoust {

PJ_REGISTER(GroundShatter, NovraBehaviour) {
    t.Field("_isPlayer", &GroundShatter::_isPlayer).Field("_enabled", &GroundShatter::_enabled);
}

void GroundShatter::OnSpawn() {
    _enabled = true;
    InvokeCallback(ACTIVE_TIME, [this] { _enabled = false; });
}

void GroundShatter::OnTriggerEnter(const engine::Contact& c) {
    if (!_enabled) return;
    engine::SceneObject* other = c.object.Alive();
    // The weapon component must sit on the touching object itself; other objects are ignored.
    WeaponAbilities* w = other ? other->GetComponent<WeaponAbilities>() : nullptr;
    if (w && w->isPlayer != _isPlayer) w->Stunned();
}

}  // namespace popjoust
