#pragma once
// The hand gauges of the runner phase: one small bar and level label floating over each of
// the player's hands on screen. They only show what the weapon inventory reports.
#include "core/novra_behaviour.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class WeaponAbilities;

class UpgradeHands : public NovraBehaviour {
  public:
    UpgradeHands() { EnableTicks(engine::kTickFixedUpdate); }

    /// Follows the player's hands from now on; all gauges start hidden.
    void SetHandRef(WeaponAbilities* weap, bool hasFourHands);
    /// Progress of a hand's weapon changed; pops the gauge, bounces it on a level-up.
    void UpgradeWeapon(int handID, float amount, int level, bool levelUp);
    /// A hand received its first weapon: its gauge appears.
    void DisplayLevel(int handID);
    /// The fight starts: the gauges go away and ignore updates until the next level.
    void UndisplayHands();
    /// Keeps each gauge over its hand.
    void FixedUpdate() override;

    bool _targetSet = false;
    bool _hasFourHands = false;
    bool _canDisplay = true;
    engine::Ref<engine::SceneObject> leftHand;
    engine::Ref<engine::SceneObject> leftHandTarget;
    engine::Ref<engine::Image> leftHandFill;
    engine::Ref<engine::Text> leftHandLevelText;
    engine::Ref<engine::SceneObject> rightHand;
    engine::Ref<engine::SceneObject> rightHandTarget;
    engine::Ref<engine::Image> rightHandFill;
    engine::Ref<engine::Text> rightHandLevelText;
    engine::Ref<engine::SceneObject> otherLeftHand;
    engine::Ref<engine::SceneObject> otherLeftHandTarget;
    engine::Ref<engine::Image> otherLeftHandFill;
    engine::Ref<engine::Text> otherLeftHandLevelText;
    engine::Ref<engine::SceneObject> otherRightHand;
    engine::Ref<engine::SceneObject> otherRightHandTarget;
    engine::Ref<engine::Image> otherRightHandFill;
    engine::Ref<engine::Text> otherRightHandLevelText;

  private:
    struct Gauge {
        engine::SceneObject* rect;
        engine::Image* fill;
        engine::Text* label;
    };
    Gauge GaugeOf(int handID) const;
    void Follow(engine::SceneObject* rect, engine::SceneObject* target) const;
};

}  // namespace popjoust
