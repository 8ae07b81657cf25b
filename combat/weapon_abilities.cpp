/*
 * Fits weapons into the hands of a fighter or boss and plays their attack and stagger motions. A
 * slot number (0 left, 1 right, 2 other left, 3 other right) indexes the weapon, its number, its
 * level and its upgrade progress alike. Pickups go through CollectWeapon, which either feeds the
 * upgrade of the weapon held or has FitWeapon build another. SelectAttack takes the _isAttacking
 * lock and starts a motion made of tweens and delayed callbacks; ResetPosition or AllReset gives
 * the lock back. Interrupt clears _canReset, so a return still pending from the broken-off attack
 * does nothing until AllReset or the next attack sets it again.
 */
#include "combat/weapon_abilities.h"

#include <fmt/format.h>

#include <memory>

#include "combat/boss.h"
#include "combat/vfx_manager.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/collider_character.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER_ENUM(ArmType, {{"Default", ArmType::Default},
                           {"LeftArm", ArmType::LeftArm},
                           {"RightArm", ArmType::RightArm},
                           {"OtherLeftArm", ArmType::OtherLeftArm},
                           {"OtherRightArm", ArmType::OtherRightArm}});

PJ_REGISTER(Arm, void) {
    t.Field("armType", &Arm::armType)
        .Field("arm", &Arm::arm)
        .Field("hand", &Arm::hand)
        .Field("colliderCharacter", &Arm::colliderCharacter);
}

// Registers the set-up values. weaponList is left out because it is filled during play, from Start
// or SetBossParts onwards.
PJ_REGISTER(WeaponAbilities, NovraBehaviour) {
    t.Field("_attackMultiplier", &WeaponAbilities::_attackMultiplier)
        .Field("arms", &WeaponAbilities::arms)
        .Field("head", &WeaponAbilities::head)
        .Field("body", &WeaponAbilities::body)
        .Field("isPlayer", &WeaponAbilities::isPlayer)
        .Field("weaponIndex", &WeaponAbilities::weaponIndex);
}

namespace {

using engine::Ease;
using engine::SceneObject;
namespace Tween = engine::Tween;

// Every rotation of arms and body goes through these: each takes its node's rotation, so the
// newest tween on a node is the only one writing it, also after it ends, and an older, longer
// swing cannot win afterwards.
engine::TweenHandle Rotate(SceneObject* node, glm::vec3 to, float duration, Ease ease) {
    return Tween::LocalRotate(node, to, duration, engine::AngleWrap::Exact)
        .SetEase(ease)
        .TakeRotation();
}

// A turn of `degrees` about the node's own X axis, added to wherever it stands.
engine::TweenHandle TurnAboutLocalX(SceneObject* node, float degrees, float duration, Ease ease) {
    engine::Transform* t = &node->transform();
    // Taken once, when the turn is ordered. Each step sets this rotation times the current angle,
    // so steps don't add up: at 30 degrees the node stands at start plus 30, however many frames
    // it took. Multiplying on the right makes the axis the node's own X.
    const glm::quat start = t->localRotation();
    // The getter is read once, when the turn begins: it starts from no turn at all.
    return Tween::To(
               node, [] { return 0.0f; },
               [t, start](float a) {
                   t->SetLocalRotation(
                       start * engine::portable::AngleAxis(glm::radians(a), glm::vec3(1, 0, 0)));
               },
               degrees, duration)
        .SetEase(ease)
        .TakeRotation();
}

// "From zero": the rotation snaps to rest first, then turns.
engine::TweenHandle RotateFromZero(SceneObject* node, glm::vec3 to, float duration, Ease ease) {
    // The tween then starts from rest, so a swing looks the same even when the body was still on
    // its way back from the last one.
    node->transform().SetLocalEulerAngles(glm::vec3(0.0f));
    return Rotate(node, to, duration, ease);
}

}  // namespace

// The first entry of the type counts. A type the fighter lacks gives an empty Arm, whose hand
// comes out as null; FitWeapon, PlaySmoke and PlayTrail accept that and do nothing with it.
Arm WeaponAbilities::GetArm(ArmType type) const {
    for (const Arm& a : arms)
        if (a.armType == type) return a;
    return {};
}

void WeaponAbilities::Start() {
    // Only lengthens a short list, filling with weapon 0, because the slots are indexed without a
    // check further on.
    if (weaponIndex.size() < HANDS) weaponIndex.resize(HANDS, 0);
    weaponList.resize(HANDS);
    // A boss's arms and weapons come from its current part, whichever set-up runs first.
    _boss = object().GetComponentInParent<Boss>();
    // SetBossParts does this work for a boss; going on would fit weapons from the arms list as
    // well.
    if (_boss) return;
    currentLeft = GetArm(ArmType::LeftArm);
    currentRight = GetArm(ArmType::RightArm);
    currentLeftArm = currentLeft.arm;
    currentLeftHand = currentLeft.hand;
    currentRightArm = currentRight.arm;
    currentRightHand = currentRight.hand;
    _character = object().GetComponent<Character>();
    int first = weaponIndex[0];
    int second = weaponIndex[1];
    // A first number of 0 gives both hands weapon 0, whatever the second says: {0, 5} fits 0 and
    // 0.
    if (first != 0) {
        CollectWeapon(0, currentLeftHand.Alive(), first);
        CollectWeapon(1, currentRightHand.Alive(), second);
    } else {
        CollectWeapon(0, currentLeftHand.Alive(), 0);
        CollectWeapon(1, currentRightHand.Alive(), 0);
    }
    // The second pair copies what the first pair holds by now, since FitWeapon has already written
    // weaponIndex. With {0, 5} and both hands present, the right number has become 0, so slot 3
    // gets 0 as well. Without a second pair the hands are null and nothing is built.
    CollectWeapon(2, GetArm(ArmType::OtherLeftArm).hand.Alive(), weaponIndex[0]);
    CollectWeapon(3, GetArm(ArmType::OtherRightArm).hand.Alive(), weaponIndex[1]);
}

// Points the current arms, hands and body at the boss's part and fits that part's weapons. It may
// run before Start, so it sizes the lists and finds the boss itself, and it can be called again
// for each new part.
void WeaponAbilities::SetBossParts(BossPart* part) {
    if (!part) return;
    if (weaponIndex.size() < HANDS) weaponIndex.resize(HANDS, 0);
    weaponList.resize(HANDS);
    if (!_boss) _boss = object().GetComponentInParent<Boss>();
    body = part->commonBody;
    currentLeftArm = part->leftArm;
    currentRightArm = part->rightArm;
    currentLeftHand = part->leftHand;
    currentRightHand = part->rightHand;
    currentLeft = {ArmType::LeftArm, part->leftArm, part->leftHand, {}};
    currentRight = {ArmType::RightArm, part->rightArm, part->rightHand, {}};
    SceneObject* hands[2] = {part->leftHand.Alive(), part->rightHand.Alive()};
    for (int h = 0; h < 2; ++h) {
        const size_t i = static_cast<size_t>(h);
        // A weapon of another (destroyed) part is gone with it, even before the end of the
        // frame, and is neither kept nor thrown away.
        if (WeaponScript* w = WeaponIn(h); w && w->object().parent() != hands[h]) {
            // With the slot emptied first, CollectWeapon finds no current weapon and goes straight
            // to fitting, without calling DiscardWeapon on something that belongs to the old part.
            SetWeapon(i, nullptr);
            weaponIndex[i] = 0;
        }
        CollectWeapon(h, hands[h], part->WeaponFor(i));
    }
}

// Null for a slot out of range, an empty slot and a weapon already destroyed, so callers need one
// test for all three.
WeaponScript* WeaponAbilities::WeaponIn(int handID) const {
    if (handID < 0 || handID >= static_cast<int>(weaponList.size())) return nullptr;
    return weaponList[static_cast<size_t>(handID)].Alive();
}

int WeaponAbilities::WeaponIdIn(int handID) const {
    if (handID < 0 || handID >= static_cast<int>(weaponList.size())) return 0;
    // A broken weapon is gone but its number stays readable.
    const size_t h = static_cast<size_t>(handID);
    if (const WeaponScript* w = weaponList[h].Alive()) return w->ID;
    // If weapon 3 breaks, the reference is no longer alive but is still set, so the stored 3 is
    // returned. After SetWeapon with null it is not set, and the answer is 0. Weapon 0, an empty
    // slot and a slot out of range therefore read the same.
    return weaponList[h].IsSet() ? _weaponIds[h] : 0;
}

// Writes the reference and its number together; WeaponIdIn relies on the number once the weapon
// itself is gone.
void WeaponAbilities::SetWeapon(size_t hand, WeaponScript* w) {
    weaponList[hand] = w;
    _weaponIds[hand] = w ? w->ID : 0;
}

int WeaponAbilities::HandLevel(int handID) const {
    // Throws for a slot out of range, a negative one included, whereas WeaponIn and WeaponIdIn
    // answer null and 0.
    return handLevel.at(static_cast<size_t>(handID));
}
float WeaponAbilities::HandProgress(int handID) const {
    return handProgress.at(static_cast<size_t>(handID));
}

void WeaponAbilities::UpdateGauge(int hand, float progress, int level, bool levelUp) {
    if (onUpdateGauge) onUpdateGauge(hand, progress, level, levelUp);
}

// Gives a hand a weapon by number. The number it already holds counts as upgrade progress for the
// player and does nothing for others. A different number throws the held weapon away, puts level
// and progress back to 1 and 0, and fits the new one at the normal tier.
void WeaponAbilities::CollectWeapon(int handID, SceneObject* handPos, int weaponToCollect) {
    if (handID < 0 || handID >= HANDS) return;
    const size_t h = static_cast<size_t>(handID);
    WeaponScript* current = WeaponIn(handID);
    // The number alone is not enough: in Start weaponIndex already holds the wanted number while
    // the hand is still empty, and a broken weapon leaves its number behind too. Both must go on
    // to FitWeapon.
    if (weaponToCollect == weaponIndex[h] && current) {
        if (isPlayer) CheckUpgradeWeapon(handID, handPos, weaponToCollect);
        return;
    }
    if (current) {
        const int oldId = current->ID;
        current->DiscardWeapon(handID == 0);
        handLevel[h] = 1;
        handProgress[h] = 0.0f;
        if (isPlayer) {
            UpdateGauge(handID, 0.0f, 1, false);
            if (oldId == 0 && onDisplayGauge) onDisplayGauge(handID);
        }
    }
    FitWeapon(Tier::Normal, handID, handPos, weaponToCollect);
}

void WeaponAbilities::OnDestroy() {
    // The holder is created in the scene by itself, not under this object, so it has to be
    // destroyed here, with the spares still in it.
    if (SceneObject* h = _spareHolder.Alive()) engine::Destroy(h);
    NovraBehaviour::OnDestroy();
}

namespace {
// Thrown away, a weapon falls on a body of its own (WeaponScript::DiscardWeapon): its list of
// components has room for it from the start.
SceneObject* BuildWeapon(const engine::TemplateAsset& t, SceneObject* parent) {
    SceneObject* w = engine::Instantiate(t, parent);
    if (w) w->ReserveComponents(w->components().size() + 1);
    return w;
}
}  // namespace

// Builds normal-tier weapons ahead of time, so that a later pickup need not build one in its
// frame. It tops up rather than adds: with 2 live spares of this number and a count of 5, it
// builds 3.
void WeaponAbilities::ReserveWeapons(int number, int count) {
    auto tmpl = engine::AssetDb::Get().Load<engine::TemplateAsset>(
        fmt::format("{}{}", NORMAL_PATH, number));
    if (!tmpl) return;
    int have = 0;
    for (const SpareWeapon& s : _spareWeapons)
        have += s.source == tmpl && s.weapon;
    SceneObject* holder = _spareHolder.Alive();
    if (!holder && have < count) {
        holder = scene().CreateObject(object().name + " spare weapons");
        // Switched off before the first spare goes in, so that spares don't wake here; FitWeapon
        // counts on their waking only under a hand.
        holder->SetActive(false);
        _spareHolder = holder;
    }
    for (; have < count; ++have) {
        SceneObject* w = BuildWeapon(*tmpl, holder);
        if (!w) return;
        _spareWeapons.push_back({tmpl, w});
    }
}

// Hands over the first live spare built from this very template and forgets it, so no two hands
// can get the same one. Null means the caller has to build.
SceneObject* WeaponAbilities::TakeSpareWeapon(const engine::TemplateAsset& t) {
    for (auto it = _spareWeapons.begin(); it != _spareWeapons.end(); ++it) {
        SceneObject* w = it->source.get() == &t ? it->weapon.Alive() : nullptr;
        if (!w) continue;
        // Erasing invalidates the iterator, which is why the object was read out before and the
        // loop is left right after.
        _spareWeapons.erase(it);
        return w;
    }
    return nullptr;
}

// Builds the weapon and records it in the slot. It does not remove what was there: CollectWeapon
// discards the old weapon, and CheckUpgradeWeapon destroys it, before calling.
void WeaponAbilities::FitWeapon(Tier tier, int handID, SceneObject* handPos, int number) {
    const size_t h = static_cast<size_t>(handID);
    const char* folder = tier == Tier::Normal    ? NORMAL_PATH
                         : tier == Tier::Upgrade ? UPGRADE_PATH
                                                 : UPGRADE_UPGRADE_PATH;
    const std::string path = fmt::format("{}{}", folder, number);
    auto tmpl = engine::AssetDb::Get().Load<engine::TemplateAsset>(path);
    if (!tmpl) {
        // A damaged level: the hand stays empty and the game goes on.
        engine::log::Error("{}: no weapon template \"{}\"; hand {} stays empty", object().Path(),
                           path, handID);
        weaponIndex[h] = 0;
        SetWeapon(h, nullptr);
        return;
    }
    // A fighter without this hand, such as one with no second pair of arms, keeps its slot as it
    // was.
    if (!handPos) return;
    // A spare was built from the same template and never woken: renewed and moved under the
    // hand, it wakes as a weapon built now would.
    SceneObject* obj = tier == Tier::Normal ? TakeSpareWeapon(*tmpl) : nullptr;
    if (obj) {
        scene().Renew(obj);
        obj->SetParent(handPos, false);
    } else {
        obj = BuildWeapon(*tmpl, handPos);
    }
    if (!obj) return;
    WeaponScript* w = obj->GetComponent<WeaponScript>();
    // Read before it is overwritten below, as it is the size to grow to: a weapon of scale 1
    // starts at 0.001 and reaches 1 in 0.3 s.
    const glm::vec3 scale = obj->transform().localScale();
    obj->transform().SetLocalPosition(glm::vec3(0.0f));
    obj->transform().SetLocalEulerAngles(w ? w->initAngle : glm::vec3(0.0f));
    // Grows from almost nothing: a collider of zero size would upset the physics world.
    obj->transform().SetLocalScale(scale * 0.001f);
    Tween::Scale(obj, scale, 0.3f).SetEase(Ease::OutBack);
    weaponIndex[h] = number;
    SetWeapon(h, w);
    if (!w) {
        engine::log::Error("{}: weapon template \"{}\" has no WeaponScript", object().Path(), path);
        return;
    }
    // Only ever switches the flag on; on a fighter that is not the player, the weapon keeps the
    // value it came with.
    if (isPlayer) w->isPlayer = true;
}

// Adds progress for a repeated pickup and swaps in a higher tier when it reaches 1. At level 1
// each pickup adds 0.3, so the fourth (1.2) levels up, or the second with the multiplier's 0.6. At
// level 2 the gain is halved to 0.15 and it takes seven. What goes beyond 1 is dropped.
void WeaponAbilities::CheckUpgradeWeapon(int handID, SceneObject* handPos, int number) {
    const size_t h = static_cast<size_t>(handID);
    const float gain = _weaponMultiplier ? 0.6f : 0.3f;
    handProgress[h] += gain / static_cast<float>(handLevel[h]);
    // On a level-up the gauge hears twice: first the raw value, 1.2 in that example, then 0 with
    // the new level and the flag set.
    UpdateGauge(handID, handProgress[h], handLevel[h], false);
    if (handProgress[h] < 1.0f) return;
    handProgress[h] = 0.0f;
    handLevel[h] += 1;
    UpdateGauge(handID, 0.0f, handLevel[h], true);
    const Tier tier = handLevel[h] == 3 ? Tier::UpgradeUpgrade : Tier::Upgrade;
    // The hand may be destroyed during the delay, so the callback holds a reference it can test
    // instead of a bare pointer.
    engine::Ref<SceneObject> hand = handPos;
    InvokeCallback(0.3f, [this, handID, hand, number, tier] {
        // Looked up when the delay ends, so a weapon that broke meanwhile is simply skipped. It is
        // destroyed, not thrown away, and the level and progress set above stay.
        if (WeaponScript* old = WeaponIn(handID)) engine::Destroy(&old->object());
        FitWeapon(tier, handID, hand.Alive(), number);
    });
}

// Gives each hand a weapon, with a puff of smoke. With isRandom the numbers passed in are ignored
// and drawn afresh, starting from 1, so weapon 0 does not come up. A number the hand already holds
// counts as a pickup there, which for the player means upgrade progress.
void WeaponAbilities::SpawnNewWeapons(int firstWeap, int secondWeap, int thirdWeap, int fourthWeap,
                                      bool isRandom) {
    if (isRandom) {
        firstWeap = engine::Random::Range(1, 7);
        secondWeap = engine::Random::Range(1, 7);
        thirdWeap = engine::Random::Range(1, 7);
        fourthWeap = engine::Random::Range(1, 7);
    }
    // Slots 0 and 1 belong to the first pair of arms, even while SwitchArmGroup has made the other
    // pair current, so the hands come from GetArm.
    SceneObject* left = GetArm(ArmType::LeftArm).hand.Alive();
    SceneObject* right = GetArm(ArmType::RightArm).hand.Alive();
    CollectWeapon(0, left, firstWeap);
    CollectWeapon(1, right, secondWeap);
    PlaySmoke(left);
    PlaySmoke(right);
    if (!_hasFourArms) return;
    SceneObject* otherLeft = GetArm(ArmType::OtherLeftArm).hand.Alive();
    SceneObject* otherRight = GetArm(ArmType::OtherRightArm).hand.Alive();
    CollectWeapon(2, otherLeft, thirdWeap);
    CollectWeapon(3, otherRight, fourthWeap);
    PlaySmoke(otherLeft);
    PlaySmoke(otherRight);
}

void WeaponAbilities::PlaySmoke(SceneObject* hand) {
    Game* g = game();
    VfxManager* v = g ? g->vfxManager.Alive() : nullptr;
    if (!v || !hand) return;
    v->GetNPlayVfx("SmokeExplosion", hand->transform().position(), glm::quat(1, 0, 0, 0), 1.0f);
}

void WeaponAbilities::PlayTrail(const char* effect, SceneObject* hand) {
    Game* g = game();
    VfxManager* v = g ? g->vfxManager.Alive() : nullptr;
    if (!v || !hand) return;
    // Parented to the hand, so the trail follows it; the smoke of PlaySmoke stays where it was
    // played.
    v->GetNPlayVfxCustomParent(effect, hand->transform().position(), glm::quat(1, 0, 0, 0), hand,
                               1.0f);
}

void WeaponAbilities::Sound(const char* clip, float volume, float pitchMin, float pitchMax) {
    const float pitch = engine::Random::Range(pitchMin, pitchMax);
    PlayGameSound(clip, volume, pitch);
}

void WeaponAbilities::BackupWeapon() {
    // Applies only when both slots read 0. A broken weapon still reads as its number, so a fighter
    // with 0 and a broken 3 gets nothing here.
    if (WeaponIdIn(0) == 0 && WeaponIdIn(1) == 0)
        CollectWeapon(0, GetArm(ArmType::LeftArm).hand.Alive(), 2);
}

void WeaponAbilities::CheckAttackSpeed() {
    // The factor multiplies the motions' durations, so below 1 means faster: at 0.5 the sword's
    // return comes after 0.75 s instead of 1.5 s. Exactly 1 shows no trail.
    if (_attackMultiplier < 1.0f) {
        PlayTrail("SpeedTrail", GetArm(ArmType::LeftArm).hand.Alive());
        PlayTrail("SpeedTrail", GetArm(ArmType::RightArm).hand.Alive());
        if (_hasFourArms) {
            PlayTrail("SpeedTrail", GetArm(ArmType::OtherLeftArm).hand.Alive());
            PlayTrail("SpeedTrail", GetArm(ArmType::OtherRightArm).hand.Alive());
        }
    } else if (_attackMultiplier > 1.0f) {
        PlayTrail("SlowTrail", currentLeftHand.Alive());
        PlayTrail("SlowTrail", currentRightHand.Alive());
    }
}

void WeaponAbilities::CheckWeaponSpawn() {
    if (!_spawnNewWeapons) return;
    Game* g = game();
    Character* enemy = g && g->map ? g->map->enemyCharacter.Alive() : nullptr;
    WeaponAbilities* enemyWeapons =
        enemy ? enemy->object().GetComponent<WeaponAbilities>() : nullptr;
    if (_spawnRandomWeapons) {
        // The zeros are ignored, and each fighter makes its own draw, so the two can end up with
        // different weapons.
        SpawnNewWeapons(0, 0, 0, 0, true);
        if (enemyWeapons) enemyWeapons->SpawnNewWeapons(0, 0, 0, 0, true);
        return;
    }
    if (!enemyWeapons) return;
    // An empty slot 2 makes both extra numbers 0: holding 3, 5, 0 and 4, this fighter passes 3, 5,
    // 0 and 0. Broken weapons are passed on too, since their numbers stay readable.
    const bool other = WeaponIdIn(2) != 0;
    enemyWeapons->SpawnNewWeapons(WeaponIdIn(0), WeaponIdIn(1), other ? WeaponIdIn(2) : 0,
                                  other ? WeaponIdIn(3) : 0, false);
}

void WeaponAbilities::RemoveDoubleShield() {
    const int l = WeaponIdIn(0);
    const int r = WeaponIdIn(1);
    // Compares the left and right numbers as a pair. For (1, 1) or (0, 6) the left hand changes to
    // 2, giving (2, 1) and (2, 6); for (6, 0) it is the right, giving (6, 2). One 1 or 6 thus
    // stays in hand each time.
    auto is = [&](int a, int b) { return l == a && r == b; };
    if (is(1, 1) || is(6, 6) || is(0, 1) || is(0, 6))
        CollectWeapon(0, GetArm(ArmType::LeftArm).hand.Alive(), 2);
    else if (is(1, 0) || is(6, 0))
        CollectWeapon(1, GetArm(ArmType::RightArm).hand.Alive(), 2);
}

void WeaponAbilities::DisplayAdditionnalWeapons(bool on) {
    for (ArmType k : {ArmType::OtherLeftArm, ArmType::OtherRightArm})
        if (SceneObject* a = GetArm(k).arm.Alive()) a->SetActive(on);
}

// Swaps the pair of arms that fights. The current pair is turned aside and shrunk to 0.7 first,
// because ActivateArm then overwrites the current arms with the incoming pair. Only after that are
// the colliders of the outgoing pair switched off.
void WeaponAbilities::SwitchArmGroup() {
    _switchedToNewArms = !_switchedToNewArms;
    if (SceneObject* l = currentLeftArm.Alive()) {
        Rotate(l, {30, -60, 0}, 0.5f, Ease::OutBack);
        Tween::ScaleUniform(l, 0.7f, 0.3f);
    }
    if (SceneObject* r = currentRightArm.Alive()) {
        Rotate(r, {-30, 60, 0}, 0.5f, Ease::OutBack);
        Tween::ScaleUniform(r, 0.7f, 0.3f);
    }
    ActivateArm(GetArm(ArmType::OtherLeftArm), _switchedToNewArms);
    ActivateArm(GetArm(ArmType::OtherRightArm), _switchedToNewArms);
    ActivateArm(GetArm(ArmType::RightArm), !_switchedToNewArms);
    ActivateArm(GetArm(ArmType::LeftArm), !_switchedToNewArms);
}

void WeaponAbilities::ActivateArm(const Arm& a, bool on) {
    if (on) {
        if (SceneObject* pivot = a.arm.Alive()) {
            Rotate(pivot, glm::vec3(0.0f), 0.5f, Ease::OutBack);
            Tween::ScaleUniform(pivot, 1.0f, 0.3f);
        }
        // Either left arm fills the left fields and either right arm the right ones, so the attack
        // motions need not know which pair is in use.
        if (a.armType == ArmType::LeftArm || a.armType == ArmType::OtherLeftArm) {
            currentLeft = a;
            currentLeftArm = a.arm;
            currentLeftHand = a.hand;
        } else if (a.armType == ArmType::RightArm || a.armType == ArmType::OtherRightArm) {
            currentRight = a;
            currentRightArm = a.arm;
            currentRightHand = a.hand;
        }
    }
    if (ColliderCharacter* c = a.colliderCharacter.Alive()) c->SetEnable(on);
}

// ---- Attack motions ----

void WeaponAbilities::SelectAttack(bool isLeft) {
    // Starts the attack of one hand, refused while stunned or while another attack holds the lock.
    if (_isStunned || _isAttacking) return;
    // An earlier Interrupt may have left this off, and then the motion's ResetPosition would
    // return at once and the lock would stay taken.
    _canReset = true;
    _isAttacking = true;
    if (Character* c = _character.Alive()) c->StartAttack();
    size_t slot = isLeft ? 0 : 1;
    SceneObject* arm = isLeft ? currentLeftArm.Alive() : currentRightArm.Alive();
    // Mirrors the motions: the sword's arm swing of 40 * d degrees is -40 on the left and 40 on
    // the right.
    const int d = isLeft ? -1 : 1;
    if (_switchedToNewArms) slot += 2;
    const int kind = slot < weaponIndex.size() ? weaponIndex[slot] : 0;
    WeaponScript* w = WeaponIn(static_cast<int>(slot));
    if (kind == 0) {
        // Weapon 0 has no motion, so the lock just taken is given back at once and the character's
        // attack is ended.
        AllReset();
        return;
    }
    // A broken weapon's hand still plays its kind's motion (with no hit window to open); a
    // fighter without a pivot or a body keeps the lock until the next full reset, like the
    // kinds without a motion.
    if (!arm || !body) {
        // Kinds 1 to 6 bring about that full reset themselves, 1 s later at factor 1. Other kinds
        // wait for one from elsewhere, such as EndInterruption.
        if (kind >= 1 && kind <= 6) InvokeCallback(_attackMultiplier, [this] { AllReset(); });
        return;
    }
    switch (static_cast<WeaponScript::WeaponType>(kind)) {
        case WeaponScript::WeaponType::SimpleShield:
            SimpleShield(arm, d, w);
            break;
        case WeaponScript::WeaponType::Sword:
            Sword(arm, d, w);
            break;
        case WeaponScript::WeaponType::Spear:
            Spear(arm, d, w);
            break;
        case WeaponScript::WeaponType::Katana:
            Katana(arm, d, w);
            break;
        case WeaponScript::WeaponType::Driller:
            Driller(arm, d, w);
            break;
        case WeaponScript::WeaponType::RoundShield:
            RoundShield(arm, d, w);
            break;
        default:
            break;  // hookshot, boomerang, flail: no motion, locked until a full reset
    }
}

// Raises the shield and turns the body behind it, with no wind-up, so the hit window opens at
// once. At factor 1 the body is in place after 0.5 s, the arm after 0.7 s, and the pose holds
// until the return at 1 s.
void WeaponAbilities::SimpleShield(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    if (w) w->activated = true;
    Rotate(arm, {20.0f * d, 0, 0}, 0.7f * m, Ease::OutBack);
    Sound("Wea_BS_Rise", 2.0f, 0.8f, 1.2f);
    RotateFromZero(body.Alive(), {0, -70.0f * d, 0}, 0.5f * m, Ease::OutBack);
    // The delayed return may outlive the arm or the weapon, so it captures references and looks at
    // them only when it runs.
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    InvokeCallback(m, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
}

// Same turns, timing and hit window as SimpleShield; the sound is played at half its volume.
void WeaponAbilities::RoundShield(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    Rotate(arm, {20.0f * d, 0, 0}, 0.7f * m, Ease::OutBack);
    RotateFromZero(body.Alive(), {0, -70.0f * d, 0}, 0.5f * m, Ease::OutBack);
    Sound("Wea_BS_Rise", 1.0f, 0.8f, 1.2f);
    if (w) w->activated = true;
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    InvokeCallback(m, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
}

// Winds the body up, then strikes. The hit window opens only when the wind-up completes, so
// drawing back cannot hit. At factor 1 the strike starts at 0.5 s, the arm arrives at 1.2 s and
// the return begins at 1.5 s, counted from the start of the attack.
void WeaponAbilities::Sword(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    RotateFromZero(body.Alive(), {0, 50.0f * d, 0}, 0.5f * m, Ease::InBack).OnComplete([=, this] {
        if (SceneObject* p = a.Alive()) Rotate(p, {40.0f * d, 0, 0}, 0.7f * m, Ease::OutBack);
        if (SceneObject* b = body.Alive()) Rotate(b, {0, -80.0f * d, 0}, 0.5f * m, Ease::OutBack);
        Sound("Wea_Swo_Swing", 2.0f, 0.8f, 1.2f);
        if (WeaponScript* x = wr.Alive()) x->activated = true;
    });
    InvokeCallback(1.5f * m, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
}

void WeaponAbilities::Spear(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    RotateFromZero(body.Alive(), {0, 70.0f * d, 0}, 0.7f * m, Ease::InBack).OnComplete([=, this] {
        if (SceneObject* p = a.Alive())
            Rotate(p, {50.0f * d, 0, 80.0f * d}, 0.9f * m, Ease::OutBack);
        Sound("Wea_Spe_Swing", 2.0f, 0.6f, 1.0f);
        if (SceneObject* b = body.Alive()) Rotate(b, {0, -90.0f * d, 0}, 0.7f * m, Ease::OutBack);
        if (WeaponScript* x = wr.Alive()) x->activated = true;
    });
    InvokeCallback(2.0f * m, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
}

// Unlike in Sword, the arm draws back during the wind-up too. At factor 0.5 the thrust starts at
// 0.25 s and the arm arrives at 0.6 s, then stays out with the hit window open until 1.5 s.
void WeaponAbilities::Driller(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    Rotate(arm, {-20.0f * d, 0, 0}, 0.4f * m, Ease::OutBack);
    RotateFromZero(body.Alive(), {0, 50.0f * d, 0}, 0.5f * m, Ease::InBack).OnComplete([=, this] {
        if (WeaponScript* x = wr.Alive()) x->activated = true;
        Sound("Wea_Dri_Rise", 2.0f, 0.8f, 1.2f);
        if (SceneObject* p = a.Alive()) Rotate(p, {20.0f * d, 0, 0}, 0.7f * m, Ease::OutBack);
        if (SceneObject* b = body.Alive()) Rotate(b, {0, -70.0f * d, 0}, 0.5f * m, Ease::OutBack);
    });
    // The driller's return is fixed, whatever the attack factor.
    InvokeCallback(1.5f, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
}

void WeaponAbilities::Katana(SceneObject* arm, int d, WeaponScript* w) {
    const float m = _attackMultiplier;
    engine::Ref<SceneObject> a = arm;
    engine::Ref<WeaponScript> wr = w;
    // The steps are written last to first, because each lambda copies the one it will start. At
    // factor 1 they play as: arm raised until 0.3 s, body wound up until 0.6 s, slash, second arm
    // turn from 1.1 s, back slash at 1.6 s, return at 2.6 s.
    auto backSlash = [=, this] {
        if (SceneObject* p = a.Alive()) Rotate(p, {-40.0f * d, 0, 0}, 0.5f * m, Ease::OutBack);
        Sound("Wea_Bla_Swing", 2.0f, 0.8f, 1.2f);
        if (SceneObject* b = body.Alive()) Rotate(b, {0, 70.0f * d, 0}, 0.3f * m, Ease::OutBack);
    };
    auto slash = [=, this] {
        if (WeaponScript* x = wr.Alive()) x->activated = true;
        if (SceneObject* b = body.Alive()) Rotate(b, {0, -70.0f * d, 0}, 0.3f * m, Ease::InBack);
        Sound("Wea_Bla_Swing", 2.0f, 0.8f, 1.2f);
        if (SceneObject* p = a.Alive())
            Rotate(p, {0, -40.0f * d, 0}, 0.5f * m, Ease::OutBack).OnComplete([=, this] {
                if (SceneObject* q = a.Alive())
                    Rotate(q, {40.0f * d, -40.0f * d, 0}, 0.4f * m, Ease::OutBack);
                InvokeCallback(0.5f * m, backSlash);
            });
        // Counted from the slash, not from the start of the attack as in the other motions.
        InvokeCallback(2.0f * m, [this, a, wr] { ResetPosition(a.Alive(), wr.Alive()); });
    };
    Rotate(arm, {40.0f * d, 40.0f * d, 0}, 0.3f * m, Ease::OutBack).OnComplete([=, this] {
        if (SceneObject* b = body.Alive())
            Rotate(b, {0, 50.0f * d, 0}, 0.3f * m, Ease::InBack).OnComplete(slash);
    });
}

// The ordinary end of an attack. The lock and the hit window go at once, while the character's
// EndAttack waits 0.5 s until the body is upright again; a boss has no character and skips it.
void WeaponAbilities::ResetPosition(SceneObject* arm, WeaponScript* weapon) {
    if (!_canReset) return;
    if (SceneObject* b = body.Alive()) {
        engine::Ref<Character> c = _character;
        Rotate(b, glm::vec3(0.0f), 0.5f, Ease::OutBack).OnComplete([c] {
            if (Character* ch = c.Alive()) ch->EndAttack();
        });
    }
    if (arm) Rotate(arm, glm::vec3(0.0f), 0.3f, Ease::OutBack);
    if (weapon) weapon->activated = false;
    _isAttacking = false;
}

// The unconditional reset: it ignores _canReset and also ends a stun. Running tweens are killed
// before the new ones are made, since killing afterwards would take those as well.
void WeaponAbilities::AllReset() {
    SceneObject* l = currentLeftArm.Alive();
    SceneObject* r = currentRightArm.Alive();
    SceneObject* b = body.Alive();
    for (SceneObject* n : {l, r, b})
        if (n) Tween::Kill(n);
    if (b) Rotate(b, glm::vec3(0.0f), 0.5f, Ease::OutBack);
    if (l) Rotate(l, glm::vec3(0.0f), 0.3f, Ease::OutBack);
    if (r) Rotate(r, glm::vec3(0.0f), 0.3f, Ease::OutBack);
    _isStunned = false;
    _canReset = true;
    _isAttacking = false;
    for (int i = 0; i < 2; ++i)
        if (WeaponScript* w = WeaponIn(i)) w->activated = false;
    if (Character* c = _character.Alive()) {
        c->EndAttack();
        // Takes up again the pattern that StepBack and Stunned cancelled.
        c->StartEnemyPattern();
    }
}

// ---- Interruptions ----

void WeaponAbilities::Interrupt() {
    _canReset = false;
    SceneObject* l = currentLeftArm.Alive();
    SceneObject* r = currentRightArm.Alive();
    for (SceneObject* n : {l, r, body.Alive()})
        if (n) Tween::Kill(n);
    for (int i = 0; i < 2; ++i)
        if (WeaponScript* w = WeaponIn(i)) w->activated = false;
    // Added to where the arm stands when hit: a left arm raised to -20 degrees by a shield ends at
    // 40, one at rest at 60.
    if (l) TurnAboutLocalX(l, 60.0f, 0.3f, Ease::OutBack);
    if (r) TurnAboutLocalX(r, -60.0f, 0.3f, Ease::OutBack);
}

BalloonManager* WeaponAbilities::EyesManager() const {
    if (Character* c = _character.Alive()) return c->balloonManager.Alive();
    if (Boss* b = _boss.Alive()) return b->balloonManager.Alive();
    return nullptr;
}

void WeaponAbilities::EndInterruption() {
    AllReset();
    if (BalloonManager* bm = EyesManager()) bm->SetNormalEyes();
}

// Knocks the fighter back and holds it staggered for 2 s, after which EndInterruption restores
// pose, eyes and pattern. A boss goes through the same steps without the pattern and the push.
void WeaponAbilities::StepBack(float stepBackForce) {
    Character* c = _character.Alive();
    if (c) c->CancelEnemyPattern();
    if (BalloonManager* bm = EyesManager()) bm->SetShockEyes();
    Interrupt();
    // Has to follow Interrupt, which kills the tweens on the body and would take this lean with
    // them.
    if (SceneObject* b = body.Alive()) Rotate(b, {0, 0, 30}, 1.0f, Ease::OutBack);
    if (c) c->StepBack(stepBackForce);
    InvokeCallback(2.0f, [this] { EndInterruption(); });
}

void WeaponAbilities::Stunned() {
    // Further stuns are ignored until AllReset clears the flag, so they neither restart the effect
    // nor queue a second ending.
    if (_isStunned) return;
    Character* c = _character.Alive();
    if (c) c->CancelEnemyPattern();
    if (BalloonManager* bm = EyesManager()) bm->SetDizzyEyes();
    Sound("Ve_Com_StepBack", 0.8f, 0.8f, 1.0f);
    // Cuts off a copy still sounding from an earlier stun, so that two don't overlap.
    if (orlune::SoundManager* s = GameSounds()) s->StopEffect("Ve_Com_Stunned");
    PlayGameSound("Ve_Com_Stunned");
    Interrupt();
    if (SceneObject* b = body.Alive()) Rotate(b, {0, 0, -10}, 1.0f, Ease::OutBack);
    _isStunned = true;
    if (c) c->StepBack(30.0f);
    Game* g = game();
    if (VfxManager* v = g ? g->vfxManager.Alive() : nullptr)
        v->GetNPlayVfxCustomParent("Stun", transform().position() + glm::vec3(0, 1, 0),
                                   glm::quat(1, 0, 0, 0), &object(), 1.0f);
    // Twice as long as the stagger of StepBack; SelectAttack refuses attacks while the flag is
    // set.
    InvokeCallback(4.0f, [this] { EndInterruption(); });
}

}  // namespace popjoust
