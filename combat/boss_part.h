#pragma once
// One body part of a boss: the nodes its arms swing, the weapons its hands get and the
// balloons that keep it alive.
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/scene/ref.h"

namespace popjoust {

class BalloonManager;
class WeaponScript;

class BossPart : public NovraBehaviour {
  public:
    /// Becomes the fighter's body (turned by the attack motions).
    engine::Ref<engine::SceneObject> commonBody;
    /// Turned by the shield stances.
    engine::Ref<engine::SceneObject> rotationBody;
    engine::Ref<engine::SceneObject> leftArm;
    engine::Ref<engine::SceneObject> leftHand;
    engine::Ref<engine::SceneObject> rightArm;
    engine::Ref<engine::SceneObject> rightHand;
    /// Weapon numbers for the left (0) and right (1) hands.
    std::vector<int> weaponsToSpawn{0, 0};
    /// Turned by the shield stances.
    engine::Ref<engine::SceneObject> armParent;
    /// The shield boss's own shield (kind BossShield).
    engine::Ref<WeaponScript> bossShieldWeapon;
    engine::Ref<BalloonManager> partBalloonManager;
    /// Scene identifier of a totem part; no rule reads it.
    int totemID = 0;

    /// Weapon number for hand `i` (0 when the list is short).
    int WeaponFor(size_t i) const { return i < weaponsToSpawn.size() ? weaponsToSpawn[i] : 0; }
};

}  // namespace popjoust
