/*
 * Shows the weapon progress of the player's hands during a run. SetHandRef comes first: it takes
 * the hands to follow, shrinks the gauges to nothing and hooks itself to the inventory's two
 * callbacks. From then on the inventory pushes progress and first-weapon events, which animate
 * scale, fill and label, while the fixed update only moves the gauges over the hands.
 * UndisplayHands ends the display until SetHandRef is called again.
 */
#include "menus/upgrade_hands.h"

#include <string>

#include "combat/weapon_abilities.h"
#include "core/game_sound.h"
#include "menus/menu_common.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/camera.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

using engine::Ease;
using engine::SceneObject;
namespace Tween = engine::Tween;

PJ_REGISTER(UpgradeHands, NovraBehaviour) {
    t.Field("_targetSet", &UpgradeHands::_targetSet)
        .Field("_hasFourHands", &UpgradeHands::_hasFourHands)
        .Field("_canDisplay", &UpgradeHands::_canDisplay)
        .Field("leftHand", &UpgradeHands::leftHand)
        .Field("leftHandTarget", &UpgradeHands::leftHandTarget)
        .Field("leftHandFill", &UpgradeHands::leftHandFill)
        .Field("leftHandLevelText", &UpgradeHands::leftHandLevelText)
        .Field("rightHand", &UpgradeHands::rightHand)
        .Field("rightHandTarget", &UpgradeHands::rightHandTarget)
        .Field("rightHandFill", &UpgradeHands::rightHandFill)
        .Field("rightHandLevelText", &UpgradeHands::rightHandLevelText)
        .Field("otherLeftHand", &UpgradeHands::otherLeftHand)
        .Field("otherLeftHandTarget", &UpgradeHands::otherLeftHandTarget)
        .Field("otherLeftHandFill", &UpgradeHands::otherLeftHandFill)
        .Field("otherLeftHandLevelText", &UpgradeHands::otherLeftHandLevelText)
        .Field("otherRightHand", &UpgradeHands::otherRightHand)
        .Field("otherRightHandTarget", &UpgradeHands::otherRightHandTarget)
        .Field("otherRightHandFill", &UpgradeHands::otherRightHandFill)
        .Field("otherRightHandLevelText", &UpgradeHands::otherRightHandLevelText);
}

// Maps the inventory's hand number to its widgets: 0 left, 1 right, 2 other left, 3 other right.
// Any other number gives three nulls, and a widget may also be null when it is gone, so callers
// check before use.
UpgradeHands::Gauge UpgradeHands::GaugeOf(int handID) const {
    switch (handID) {
        case 0:
            return {leftHand.Alive(), leftHandFill.Alive(), leftHandLevelText.Alive()};
        case 1:
            return {rightHand.Alive(), rightHandFill.Alive(), rightHandLevelText.Alive()};
        case 2:
            return {otherLeftHand.Alive(), otherLeftHandFill.Alive(),
                    otherLeftHandLevelText.Alive()};
        case 3:
            return {otherRightHand.Alive(), otherRightHandFill.Alive(),
                    otherRightHandLevelText.Alive()};
        default:
            return {nullptr, nullptr, nullptr};
    }
}

void UpgradeHands::SetHandRef(WeaponAbilities* weap, bool hasFourHands) {
    _canDisplay = true;
    _hasFourHands = hasFourHands;
    if (!weap) return;
    leftHandTarget = weap->GetArm(ArmType::LeftArm).hand;
    rightHandTarget = weap->GetArm(ArmType::RightArm).hand;
    _targetSet = true;
    // All four gauges are hidden even for a two-handed player. Running tweens are killed first,
    // since one left over from the last level would overwrite the zero scale on its next step.
    for (SceneObject* r :
         {leftHand.Alive(), rightHand.Alive(), otherLeftHand.Alive(), otherRightHand.Alive()})
        if (r) {
            Tween::Kill(r);
            r->transform().SetLocalScale(glm::vec3(0.0f));
        }
    if (hasFourHands) {
        otherLeftHandTarget = weap->GetArm(ArmType::OtherLeftArm).hand;
        otherRightHandTarget = weap->GetArm(ArmType::OtherRightArm).hand;
    }
    // The inventory reports to the gauges of the level it belongs to.
    engine::Ref<UpgradeHands> self(this);
    // Assigning replaces the callback set before. The inventory may outlive this object, so the
    // lambda holds a reference that it checks at call time.
    weap->onUpdateGauge = [self](int hand, float amount, int level, bool levelUp) {
        if (UpgradeHands* u = self.Alive()) u->UpgradeWeapon(hand, amount, level, levelUp);
    };
    weap->onDisplayGauge = [self](int hand) {
        if (UpgradeHands* u = self.Alive()) u->DisplayLevel(hand);
    };
}

void UpgradeHands::UpgradeWeapon(int handID, float amount, int level, bool levelUp) {
    // Late reports after the gauges were dismissed would otherwise pop them back up, with sound.
    if (!_canDisplay) return;
    // The last argument climbs with progress: 0.5 at an amount of 0, 1.0 at 0.75 and about 1.17 at
    // 1.
    PlayGameSound("Wea_Co_Upgrade", 0.7f, amount / 1.5f + 0.5f);
    Gauge g = GaugeOf(handID);
    if (g.rect) {
        // Reports can come faster than the pop lasts, so the old tween is stopped and the new one
        // starts from half size.
        Tween::Kill(g.rect);
        g.rect->transform().SetLocalScale(glm::vec3(0.5f));
        if (levelUp) {
            engine::Ref<SceneObject> r = g.rect;
            // Level-up takes two beats: 0.5 to 1.25 in 0.2 s, then a snap back to 0.5 and up to
            // 1.0 in another 0.2 s. The level sound waits for the end, and the total matches the
            // 0.4 s of the plain pop.
            Tween::ScaleUniform(g.rect, 1.25f, 0.2f).SetEase(Ease::OutBack).OnComplete([r] {
                SceneObject* o = r.Alive();
                if (!o) return;
                o->transform().SetLocalScale(glm::vec3(0.5f));
                Tween::ScaleUniform(o, 1.0f, 0.2f).SetEase(Ease::InBack).OnComplete([] {
                    PlayGameSound("Wea_Co_LevelUp", 1.0f, 1.0f);
                });
            });
        } else {
            Tween::ScaleUniform(g.rect, 1.0f, 0.4f).SetEase(Ease::OutBack);
        }
    }
    if (engine::Image* f = g.fill) {
        // Stopping the previous fill lets the new one start from whatever the bar shows now, so
        // quick reports run on without a jump.
        Tween::Kill(&f->object());
        Tween::To(
            &f->object(), [f] { return f->fillAmount; }, [f](float v) { f->SetFillAmount(v); },
            amount, 0.2f);
    }
    if (g.label) g.label->SetText(menus::Tr("WEAPON LV") + " " + std::to_string(level));
}

// Grows from the current scale, which is zero after SetHandRef, so the gauge appears out of
// nothing.
void UpgradeHands::DisplayLevel(int handID) {
    if (SceneObject* r = GaugeOf(handID).rect)
        Tween::ScaleUniform(r, 1.0f, 0.3f).SetEase(Ease::OutBack);
}

// The flag drops before the shrinking starts, so a report arriving meanwhile cannot restart a
// gauge. Following goes on, and the gauges shrink while still over the hands.
void UpgradeHands::UndisplayHands() {
    _canDisplay = false;
    for (int h = 0; h < (_hasFourHands ? 4 : 2); ++h)
        if (SceneObject* r = GaugeOf(h).rect) {
            // A pop still running would fight the shrink over the same scale.
            Tween::Kill(r);
            Tween::ScaleUniform(r, 0.0f, 0.4f).SetEase(Ease::InBack);
        }
}

// If the hand or the main camera is gone, the gauge stays where it was last placed.
void UpgradeHands::Follow(SceneObject* rect, SceneObject* target) const {
    engine::Camera* cam = engine::Camera::main();
    if (!rect || !target || !cam) return;
    glm::vec3 s = cam->WorldToScreenPoint(target->transform().position());
    // Depth from the projection is dropped, keeping the gauge in the plane of the canvas.
    rect->transform().SetPosition(glm::vec3(s.x, s.y, 0.0f));
}

void UpgradeHands::FixedUpdate() {
    // Before SetHandRef has received an inventory there are no hands to follow.
    if (!_targetSet) return;
    Follow(leftHand.Alive(), leftHandTarget.Alive());
    Follow(rightHand.Alive(), rightHandTarget.Alive());
    if (!_hasFourHands) return;
    Follow(otherLeftHand.Alive(), otherLeftHandTarget.Alive());
    Follow(otherRightHand.Alive(), otherRightHandTarget.Alive());
}

}  // namespace popjoust
