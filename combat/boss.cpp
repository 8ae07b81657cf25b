/*
 * Runs a boss fight from the check of its content to the win. Awake records whether the boss can
 * be beaten, and Start relies on that verdict when it shows the body and picks the current part,
 * the one that punches and stances work on. StartEnemyPattern plays the timetable, whose beats
 * reach the boss through Act. Losses arrive through Die: a totem sheds the part and moves on to
 * its next one until the list is empty, while other kinds go straight to Defeated, which stops the
 * timetable and ends the game on the map.
 */
#include "combat/boss.h"

#include <algorithm>

#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/timetable.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER_ENUM(Boss::BossType, {{"Default", Boss::BossType::Default},
                                  {"Totem", Boss::BossType::Totem},
                                  {"Shield", Boss::BossType::Shield},
                                  {"Spikes", Boss::BossType::Spikes}});

PJ_REGISTER(BossPart, NovraBehaviour) {
    t.Field("commonBody", &BossPart::commonBody)
        .Field("rotationBody", &BossPart::rotationBody)
        .Field("leftArm", &BossPart::leftArm)
        .Field("leftHand", &BossPart::leftHand)
        .Field("rightArm", &BossPart::rightArm)
        .Field("rightHand", &BossPart::rightHand)
        .Field("weaponsToSpawn", &BossPart::weaponsToSpawn)
        .Field("armParent", &BossPart::armParent)
        .Field("bossShieldWeapon", &BossPart::bossShieldWeapon)
        .Field("partBalloonManager", &BossPart::partBalloonManager)
        .Field("totemID", &BossPart::totemID);
}

PJ_REGISTER(Boss, NovraBehaviour) {
    t.Field("difficulty", &Boss::difficulty)
        .Field("bossType", &Boss::bossType)
        .Field("weaponAbilities", &Boss::weaponAbilities)
        .Field("balloonManager", &Boss::balloonManager)
        .Field("totemObject", &Boss::totemObject)
        .Field("shieldObject", &Boss::shieldObject)
        .Field("spikesObject", &Boss::spikesObject)
        .Field("totemBossPartsList", &Boss::totemBossPartsList)
        .Field("shieldBossPart", &Boss::shieldBossPart)
        .Field("spikesBossPart", &Boss::spikesBossPart)
        .Field("currentBossPart", &Boss::currentBossPart)
        .Field("bossIconSprite", &Boss::bossIconSprite);
}

namespace {

using K = Beat::Kind;

constexpr Beat kTotemEasy[] = {W(2), {K::Left}, W(4), {K::Right}, W(2)};
constexpr Beat kTotemNormal[] = {W(1), {K::Left}, W(3), {K::Right}, W(3), {K::Right}, W(1)};
// The punches are those of kTotemNormal, left, right, right; only the values between them differ.
constexpr Beat kTotemHard[] = {W(1), {K::Left}, W(2), {K::Right}, W(2), {K::Right}, W(1)};
constexpr Beat kShieldEasy[] = {W(3), {K::Left}, W(4), {K::Right},      W(2), {K::AttackStance},
                                W(2), {K::Left}, W(4), {K::GuardStance}};
// The guard that closes a pass meets the next pass's attack stance in the same step.
constexpr Beat kShieldNormal[] = {
    {K::AttackStance}, W(1), {K::Left},         W(2), {K::GuardStance}, W(3), {K::Left},       W(4),
    {K::Right},        W(2), {K::AttackStance}, W(2), {K::Left},        W(4), {K::GuardStance}};
constexpr Beat kSpikesEasy[] = {W(2), {K::Left}, W(4), {K::Right}, W(2)};
constexpr Beat kSpikesNormal[] = {W(2),       W(1), {K::Left}, W(3), W(1),
                                  {K::Right}, W(2), W(1),      W(1), {K::Right}};

// Kinds and difficulties without a timetable give an empty pass: the boss idles.
Timetable PassOf(Boss::BossType type, Difficulty d) {
    // Each break leads to the empty pass at the end. The shield boss uses its Normal pass for Hard
    // as well, while the spikes boss has no Hard pass and gets the empty one.
    switch (type) {
        case Boss::BossType::Totem:
            if (d == Difficulty::Easy) return kTotemEasy;
            if (d == Difficulty::Normal) return kTotemNormal;
            if (d == Difficulty::Hard) return kTotemHard;
            break;
        case Boss::BossType::Shield:
            if (d == Difficulty::Easy) return kShieldEasy;
            if (d == Difficulty::Normal || d == Difficulty::Hard) return kShieldNormal;
            break;
        case Boss::BossType::Spikes:
            if (d == Difficulty::Easy) return kSpikesEasy;
            if (d == Difficulty::Normal) return kSpikesNormal;
            break;
        case Boss::BossType::Default:
            break;
    }
    return {};
}

// Turns one beat into a call on the boss. Kinds other than punches and stances do nothing here.
void Act(Boss* b, K kind) {
    switch (kind) {
        case K::Left:
            b->SelectPunch(true);
            break;
        case K::Right:
            b->SelectPunch(false);
            break;
        case K::AttackStance:
            b->AttackStance();
            break;
        case K::GuardStance:
            b->GuardStance();
            break;
        default:
            break;
    }
}

// A stance change replaces the previous one's turn: the newest stance decides the pose.
void Pose(engine::SceneObject* node, glm::vec3 euler) {
    if (!node) return;
    engine::Tween::Kill(node);
    engine::Tween::LocalRotate(node, euler, 1.0f).SetEase(engine::Ease::OutBack);
}

// A part counts as having balloons only if its manager is alive, has a template and starts with at
// least one. A part without them could not be emptied, so it could not be lost either.
bool HasBalloons(const BossPart* p) {
    const BalloonManager* m = p ? p->partBalloonManager.Alive() : nullptr;
    return m && m->balloonTemplate && m->initBalloonCount > 0;
}

}  // namespace

int Boss::TotemPartsKept(Difficulty d) {
    switch (d) {
        case Difficulty::Easy:
        case Difficulty::Normal:
        case Difficulty::Hard:
            // The count follows the enum's number: a difficulty of value 1 keeps 3 parts, one of
            // value 2 keeps 5. It is at least 1 for the other branch too, so the front part
            // survives the trimming in Start.
            return 2 * static_cast<int>(d) + 1;
        default:
            return 1;
    }
}

std::string Boss::LevelName() const {
    if (const Map* m = object().GetComponentInParent<Map>()) return m->object().name;
    return object().name;
}

std::string Boss::ContentError() const {
    if (!weaponAbilities) return "no WeaponAbilities";
    auto partError = [](const BossPart* p, const std::string& what) -> std::string {
        if (!p) return what + " is missing";
        if (!HasBalloons(p)) return what + " has no balloons";
        return "";
    };
    switch (bossType) {
        case BossType::Totem: {
            if (totemBossPartsList.empty()) return "the totem's part list is empty";
            // Only the parts that will stay are checked, so a faulty piece above the cut does not
            // spoil the level. A list shorter than the cut is checked as far as it goes.
            const size_t kept = std::min(totemBossPartsList.size(),
                                         static_cast<size_t>(TotemPartsKept(difficulty)));
            for (size_t i = 0; i < kept; ++i) {
                std::string e =
                    partError(totemBossPartsList[i].Alive(), "totem piece " + std::to_string(i));
                if (!e.empty()) return e;
            }
            return "";
        }
        case BossType::Shield:
            return partError(shieldBossPart.Alive(), "the shield part");
        case BossType::Spikes:
            return partError(spikesBossPart.Alive(), "the spikes part");
        case BossType::Default:
            break;
    }
    return "the boss has no kind";
}

void Boss::Awake() {
    NovraBehaviour::Awake();
    const std::string error = ContentError();
    if (error.empty()) return;
    // Nothing could ever defeat it: the fight is given as won as soon as it starts.
    engine::log::Error("boss level {}: {}", LevelName(), error);
    _broken = true;
}

void Boss::Start() {
    // The _broken test also protects the front() call below: an empty totem list is a content
    // error, so a totem that gets past here has a first part. _setUp makes a second Start do
    // nothing.
    if (_setUp || _broken) return;
    _setUp = true;
    BossPart* first = nullptr;
    engine::SceneObject* body = nullptr;
    switch (bossType) {
        case BossType::Spikes:
            body = spikesObject.Alive();
            first = spikesBossPart.Alive();
            break;
        case BossType::Shield:
            body = shieldObject.Alive();
            first = shieldBossPart.Alive();
            break;
        case BossType::Totem:
            body = totemObject.Alive();
            first = totemBossPartsList.front().Alive();
            break;
        case BossType::Default:
            break;
    }
    if (body) body->SetActive(true);
    MakeCurrent(first);
    if (bossType == BossType::Totem) {
        const size_t kept = static_cast<size_t>(TotemPartsKept(difficulty));
        // With 3 parts kept out of 5, the objects at indexes 3 and 4 are destroyed and the list is
        // then cut to 3. Without the cut, the dead entries would keep the list from running empty,
        // and Die would not reach Defeated.
        for (size_t i = kept; i < totemBossPartsList.size(); ++i)
            if (BossPart* p = totemBossPartsList[i].Alive()) engine::Destroy(&p->object());
        if (totemBossPartsList.size() > kept) totemBossPartsList.resize(kept);
    }
}

// Moves the fight to another part: the boss's balloon manager and the weapons follow it. With
// null, the current part is cleared, but the balloon manager and the weapons stay as they were.
void Boss::MakeCurrent(BossPart* part) {
    currentBossPart = part;
    if (part) balloonManager = part->partBalloonManager;
    if (WeaponAbilities* w = weaponAbilities.Alive(); w && part) w->SetBossParts(part);
}

void Boss::SelectPunch(bool isLeft) {
    if (_isDead) return;
    if (WeaponAbilities* w = weaponAbilities.Alive()) w->SelectAttack(isLeft);
}

void Boss::HeadExplode(BalloonScript* balloon) {
    if (!balloon) return;
    if (BalloonManager* m = balloon->balloonManager.Alive()) m->BreakBalloon(balloon);
}

void Boss::Die(BossPart* part) {
    if (_isDead) return;
    // An empty list sends a totem on to Defeated as well, which is how TotemLosePart ends the
    // fight after the last part.
    if (bossType == BossType::Totem && !totemBossPartsList.empty()) {
        TotemLosePart(part);
        return;
    }
    Defeated();
}

void Boss::Defeated() {
    // Set before anything else, so that a Die, a punch or a pattern start reached from the calls
    // below returns at once.
    _isDead = true;
    CancelEnemyPattern();
    if (WeaponAbilities* w = weaponAbilities.Alive()) w->AllReset();
    if (Game* g = game())
        if (Map* m = g->map.Alive()) m->EndGameBoss();
}

void Boss::PlayPartLoss() {
    PlayGameSoundVaried("Wea_Co_Explosion", 0.4f, 0.8f, 1.2f);
}

// Removes one part, lets the rest slide down and makes the new front part fight. The part must
// still be in the list: a null one, or one already lost, is logged and changes nothing, so a part
// cannot be counted twice.
void Boss::TotemLosePart(BossPart* part) {
    auto it = std::find_if(totemBossPartsList.begin(), totemBossPartsList.end(),
                           [part](const engine::Ref<BossPart>& r) { return r == part; });
    if (!part || it == totemBossPartsList.end()) {
        engine::log::Error("{}: a part that is not on the totem cannot be lost", object().Path());
        return;
    }
    PlayPartLoss();
    engine::Destroy(&part->object());
    Game* g = game();
    if (VfxManager* v = g ? g->vfxManager.Alive() : nullptr)
        v->GetNPlayVfx("NukeExplosion", transform().position() + glm::vec3(0.0f, 1.5f, 0.0f),
                       glm::quat(1, 0, 0, 0), 1.0f);
    totemBossPartsList.erase(it);
    // Die is called with null because no part is left; the list must already be empty here, or the
    // call would come back to this method.
    if (totemBossPartsList.empty()) {
        Die(nullptr);
        return;
    }
    // Heights are counted from the new bottom: index 0 glides to 0, index 1 to 2.5 and index 2 to
    // 5 units above the parent's origin.
    for (size_t i = 0; i < totemBossPartsList.size(); ++i)
        if (BossPart* p = totemBossPartsList[i].Alive())
            engine::Tween::LocalMoveAxis(&p->object(), engine::Axis::Y,
                                         TOTEM_STEP * static_cast<float>(i), RESTACK_TIME);
    MakeCurrent(totemBossPartsList.front().Alive());
    // The player is pushed back only when a part remains to fight; losing the last part returns
    // earlier.
    if (Map* m = g ? g->map.Alive() : nullptr)
        if (Character* player = m->playerCharacter.Alive()) player->StepBack(PART_LOSS_PUSH);
}

bool Boss::patternRunning() const {
    // A handle may outlast its routine, so the scene is asked as well. A pattern that has ended by
    // itself can therefore be started again.
    return _patternRoutine && scene().routines().IsRunning(_patternRoutine);
}

void Boss::StartEnemyPattern() {
    if (Game* g = game(); g && g->state() == Game::States::Win) return;
    if (_isDead || patternRunning()) return;
    // An unbeatable boss is declared beaten here rather than in Awake, so the win comes when the
    // fight starts. Defeated sets _isDead, and later calls stop at the test above.
    if (_broken) {
        Defeated();
        return;
    }
    if (bossType == BossType::Default) return;
    // The first function reads kind and difficulty whenever it is called, so a change of
    // difficulty is seen by the next pass that is asked for.
    _patternRoutine = StartRoutine(PlayTimetable([this] { return PassOf(bossType, difficulty); },
                                                 [this](Beat::Kind k) { Act(this, k); }));
}

void Boss::CancelEnemyPattern() {
    if (!_patternRoutine) return;
    StopRoutine(_patternRoutine);
    // Clearing the handle makes a second cancel do nothing and lets patternRunning answer false
    // without asking the scene.
    _patternRoutine = {};
}

// Turns the body half round and the arms over. The poses take a second, but the shield is switched
// off at once, so it stops counting as activated while the boss is still turning.
void Boss::AttackStance() {
    BossPart* p = currentBossPart.Alive();
    if (!p) return;
    Pose(p->rotationBody.Alive(), {0.0f, 180.0f, 0.0f});
    if (WeaponScript* s = p->bossShieldWeapon.Alive()) s->activated = false;
    Pose(p->armParent.Alive(), {0.0f, 0.0f, -180.0f});
}

// The reverse of AttackStance: both nodes return to zero rotation and the shield is activated
// before the turn is finished.
void Boss::GuardStance() {
    BossPart* p = currentBossPart.Alive();
    if (!p) return;
    Pose(p->rotationBody.Alive(), glm::vec3(0.0f));
    if (WeaponScript* s = p->bossShieldWeapon.Alive()) s->activated = true;
    Pose(p->armParent.Alive(), glm::vec3(0.0f));
}

}  // namespace popjoust
