/*
 * Keeps the list of an owner's balloons and drives it from the first balloon to the owner's death.
 * The manager looks for its owner among its parents, adds the starting balloons and, for the
 * player, builds inactive spares that later gains use up. Each change of the list leads to a new
 * arrangement from the position table for the current count. When a weapon bursts the last
 * balloon, the character or boss found at the start is told to die. Side colour and eye changes
 * are passed down from the manager to the balloons.
 */
#include "fighters/balloons.h"

#include "combat/boss.h"
#include "combat/vfx_manager.h"
#include "core/game.h"
#include "core/game_sound.h"
#include "core/map.h"
#include "fighters/character.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(BalloonScript, NovraBehaviour) {
    t.Field("playerMaterial", &BalloonScript::playerMaterial)
        .Field("enemyMaterial", &BalloonScript::enemyMaterial)
        .Field("leftEye", &BalloonScript::leftEye)
        .Field("rightEye", &BalloonScript::rightEye)
        .Field("playerEyeSpriteList", &BalloonScript::playerEyeSpriteList)
        .Field("enemyEyeSpriteList", &BalloonScript::enemyEyeSpriteList)
        .Field("shockSprite", &BalloonScript::shockSprite)
        .Field("dizzySprite", &BalloonScript::dizzySprite);
}
PJ_REGISTER(BalloonManager, NovraBehaviour) {
    t.Field("oneBalloonPos", &BalloonManager::oneBalloonPos)
        .Field("twoBalloonPos", &BalloonManager::twoBalloonPos)
        .Field("threeBalloonPos", &BalloonManager::threeBalloonPos)
        .Field("fourBalloonPos", &BalloonManager::fourBalloonPos)
        .Field("fiveBalloonPos", &BalloonManager::fiveBalloonPos)
        .Field("sixBalloonPos", &BalloonManager::sixBalloonPos)
        .Field("balloonTemplate", &BalloonManager::balloonTemplate)
        .Field("initBalloonCount", &BalloonManager::initBalloonCount)
        .Field("balloonPos", &BalloonManager::balloonPos);
}
PJ_REGISTER(BalloonCollect, NovraBehaviour) {
    t.Field("balloonObjects", &BalloonCollect::balloonObjects)
        .Field("balloonID", &BalloonCollect::balloonID);
}

// ---- BalloonScript ----

void BalloonScript::Start() {
    // The wait is longer than the 0.5 s glide a new balloon gets from AddBalloon, so the two
    // tweens do not write its local position at the same time.
    InvokeCallback(1.0f, [this] {
        engine::Tween::LocalMoveAxis(&object(), engine::Axis::Y, 0.15f, 1.0f)
            .SetEase(engine::Ease::InOutSine)
            .SetLoops(-1, engine::LoopType::Yoyo);
    });
    // The side must be known by now: _isPlayer is false until IsPlayer is called, and a player's
    // balloon would otherwise draw from the enemy pictures.
    ChooseEyeType();
}

void BalloonScript::IsPlayer(bool isPlayer) {
    _isPlayer = isPlayer;
    ChangeMat(isPlayer ? playerMaterial : enemyMaterial);
}

void BalloonScript::ChangeMat(const std::shared_ptr<engine::Material>& m) {
    if (auto* r = object().GetComponentInChildren<engine::MeshRenderer>(true))
        r->SetSharedMaterial(0, m);
}

const std::vector<std::shared_ptr<engine::Sprite>>& BalloonScript::SideList() const {
    return _isPlayer ? playerEyeSpriteList : enemyEyeSpriteList;
}

void BalloonScript::ChooseEyeType() {
    for (auto& eye : {leftEye, rightEye})
        if (eye) eye->object().SetActive(true);
    int n = static_cast<int>(SideList().size());
    // An empty list gives index 0, which the bounds check in SetNormalEye then turns down.
    _currentEyeType = n > 0 ? engine::Random::Range(0, n) : 0;
    SetNormalEye();
}

void BalloonScript::ShowInEyes(const std::shared_ptr<engine::Sprite>& s) {
    for (auto& eye : {leftEye, rightEye})
        if (eye) eye->sprite = s;
}

void BalloonScript::SetNormalEye() {
    for (auto& eye : {leftEye, rightEye}) {
        if (!eye) continue;
        // The spin has to be killed before the angle is reset, or it would go on turning the eye.
        engine::Tween::Kill(&eye->object());
        eye->transform().SetLocalEulerAngles(glm::vec3(0.0f));
    }
    const auto& list = SideList();
    // The index is kept through shock and dizziness, so the balloon gets its own look back.
    if (_currentEyeType >= 0 && _currentEyeType < static_cast<int>(list.size()))
        ShowInEyes(list[static_cast<size_t>(_currentEyeType)]);
}

void BalloonScript::SetShockEye() {
    ShowInEyes(shockSprite);
}

void BalloonScript::SetDizzyEye() {
    ShowInEyes(dizzySprite);
    for (auto& eye : {leftEye, rightEye}) {
        if (!eye) continue;
        // Each loop adds another 180 degrees to the last instead of jumping back, and the linear
        // ease hides the seam: one full turn every 1.5 s.
        engine::Tween::LocalRotate(&eye->object(), {0.0f, 0.0f, 180.0f}, 0.75f)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Incremental);
    }
}

void BalloonScript::SetTargetDestination(engine::SceneObject* obj, glm::vec3 vec) {
    // The world position is kept on re-parenting, so the glide starts where the balloon is seen
    // now.
    object().SetParent(obj, true);
    engine::Tween::LocalMove(&object(), vec, 0.5f).SetEase(engine::Ease::OutBack);
}

// ---- BalloonManager ----

void BalloonManager::Start() {
    // The owner found here decides who dies with the last balloon. A boss is looked for only when
    // no character is above, and its part is kept because Boss::Die takes it.
    _character = object().GetComponentInParent<Character>();
    if (!_character) {
        _boss = object().GetComponentInParent<Boss>();
        _bossPart = object().GetComponentInParent<BossPart>();
    }
    // Must precede the loop below, since AddBalloon hands this flag to every balloon and uses it
    // for the button event.
    if (_character && _character->isPlayer) _isPlayer = true;
    for (int i = 0; i < initBalloonCount; ++i)
        AddBalloon();
    if (_isPlayer) ReserveBalloons(GainableBalloons());
    // The balloons it can hold at once are its children, and in its list.
    object().ReserveChildren(static_cast<size_t>(object().childCount() + spareCount()));
    // With one balloon and four spares this makes room for five, so taking the spares does not
    // reallocate the list in play.
    balloonList.reserve(balloonList.size() + static_cast<size_t>(spareCount()));
}

void BalloonManager::OnDestroy() {
    // The holder is a root object, not a child of this fighter, so it would outlive the manager.
    if (engine::SceneObject* s = _spares.Alive()) engine::Destroy(s);
    NovraBehaviour::OnDestroy();
}

int BalloonManager::GainableBalloons() const {
    const Map* map = object().GetComponentInParent<Map>();
    return map ? map->GainableBalloons() : 0;
}

int BalloonManager::spareCount() const {
    const engine::SceneObject* s = _spares.Alive();
    return s ? s->childCount() : 0;
}

// The number is a total, not an addition: with 2 waiting, a call with 5 builds 3 more.
void BalloonManager::ReserveBalloons(int n) {
    if (!balloonTemplate || spareCount() >= n) return;
    engine::SceneObject* holder = _spares.Alive();
    if (!holder) {
        holder = scene().CreateObject(object().name + " spares");
        // Switched off before any balloon is put in it, so the spares do not wake or start their
        // timers while they wait.
        holder->SetActive(false);
        _spares = holder;
    }
    while (holder->childCount() < n) {
        engine::SceneObject* b = engine::Instantiate(*balloonTemplate, holder);
        if (!b) return;
        // Another copy of the same template would lack the script as well, so the loop gives up
        // instead of trying forever.
        if (!b->GetComponent<BalloonScript>()) {
            engine::Destroy(b);
            return;
        }
    }
}

// Only looks the spare up. It stays in the holder until AddBalloon moves it, so two calls in a row
// return the same one.
engine::SceneObject* BalloonManager::TakeSpare() {
    engine::SceneObject* holder = _spares.Alive();
    if (!holder || holder->childCount() == 0) return nullptr;
    // The last one: taking it shifts no other child.
    return holder->child(holder->childCount() - 1);
}

const std::vector<glm::vec3>& BalloonManager::Layout(size_t n) const {
    // Static because a reference to it is returned.
    static const std::vector<glm::vec3> kNone;
    switch (n) {
        case 1:
            return oneBalloonPos;
        case 2:
            return twoBalloonPos;
        case 3:
            return threeBalloonPos;
        case 4:
            return fourBalloonPos;
        case 5:
            return fiveBalloonPos;
        case 6:
            return sixBalloonPos;
        default:
            return kNone;
    }
}

void BalloonManager::AddBalloon() {
    // Tested before the new balloon is added: a size of 1 here means the count is about to reach
    // two, the least InflateBalloon accepts.
    if (_isPlayer && balloonList.size() == 1) onDisplayBalloonButton.Invoke();
    if (!balloonTemplate) {
        engine::log::Error("{}: no balloon template", object().Path());
        return;
    }
    // A spare was built from the same template and never woken: moved under this manager it
    // wakes as a new one would.
    engine::SceneObject* b = TakeSpare();
    if (b) {
        scene().Renew(b);
        b->SetParent(&object(), false);
    } else {
        b = engine::Instantiate(*balloonTemplate, &object());
    }
    if (!b) return;
    // Every balloon starts at the manager's own position and flies out to its place from there.
    b->transform().SetPosition(transform().position());
    b->transform().SetLocalEulerAngles({-90.0f, 0.0f, 90.0f});
    BalloonScript* s = b->GetComponent<BalloonScript>();
    if (!s) {
        engine::log::Error("{}: the balloon template has no BalloonScript", object().Path());
        engine::Destroy(b);
        return;
    }
    // Listed before the rearrangement, which picks its table by list size: a third balloon moves
    // all three to the three-balloon layout.
    balloonList.push_back(s);
    s->IsPlayer(_isPlayer);
    s->balloonManager = this;
    ReorderBalloons();
}

void BalloonManager::GetBalloons(int a) {
    for (int i = 0; i < a; ++i)
        AddBalloon();
}

void BalloonManager::ReorderBalloons() {
    const auto& layout = Layout(balloonList.size());
    // Past six the layout is empty and nothing moves: a seventh balloon stays where it was
    // created. The check against the layout's size also covers a table filled with too few
    // positions.
    for (size_t i = 0; i < layout.size() && i < balloonList.size(); ++i)
        if (BalloonScript* s = balloonList[i].Alive())
            s->SetTargetDestination(&object(), layout[i]);
}

void BalloonManager::PlayExplode(bool player, glm::vec3 at) {
    // The game's catalogue, without a search of the scene at every burst.
    Game* g = Game::instance();
    VfxManager* vfx = g ? g->vfxManager.Alive() : nullptr;
    if (!vfx) vfx = scene().FindComponent<VfxManager>(true);
    if (vfx)
        vfx->GetNPlayVfx(player ? "PlayerExplode" : "EnemyExplode", at + glm::vec3(0, 1.5f, 0),
                         glm::quat(1, 0, 0, 0), 3.0f);
}

void BalloonManager::BreakBalloon(BalloonScript* balloon) {
    auto it = std::find_if(balloonList.begin(), balloonList.end(),
                           [balloon](const auto& r) { return r == balloon; });
    // A balloon already burst is no longer listed, so a second touch in the same frame costs
    // nothing more.
    if (!balloon || it == balloonList.end()) return;
    PlayExplode(_isPlayer, balloon->transform().position());
    PlayGameSound("Ve_Com_BalloonExplode", 2.0f, engine::Random::Range(0.8f, 1.2f));
    // Taken out before the test below, which must see the count without this balloon. The burst
    // position was read earlier, while the balloon still existed.
    balloonList.erase(it);
    engine::Destroy(&balloon->object());
    // The gap stays visible for a second. The layout is chosen when the callback fires, so several
    // bursts within that second all settle on the final count.
    if (!balloonList.empty())
        InvokeCallback(1.0f, [this] { ReorderBalloons(); });
    else if (Character* c = _character.Alive())
        c->Die();
    else if (Boss* b = _boss.Alive())
        b->Die(_bossPart.Alive());
}

void BalloonManager::InflateBalloon() {
    if (balloonList.size() <= 1) return;
    int i = engine::Random::Range(0, static_cast<int>(balloonList.size()));
    engine::Ref<BalloonScript> chosen = balloonList[static_cast<size_t>(i)];
    if (!chosen) return;
    // The balloon stays listed during the 2 s swell, so a weapon can still break it. The captured
    // reference is then dead and the completion does nothing.
    engine::Tween::ScaleUniform(&chosen->object(), FLOAT_SWELL, 2.0f).OnComplete([this, chosen] {
        BalloonScript* s = chosen.Alive();
        if (!s) return;
        PlayExplode(true, s->transform().position());
        balloonList.erase(std::remove_if(balloonList.begin(), balloonList.end(),
                                         [s](const auto& r) { return r == s; }),
                          balloonList.end());
        engine::Destroy(&s->object());
        ReorderBalloons();
        // Offered again only while another float is possible and the arena has not been entered.
        if (balloonList.size() > 1 && _canActivateButton) onDisplayBalloonButton.Invoke();
    });
}

void BalloonManager::SetNormalEyes() {
    for (auto& b : balloonList)
        if (b) b->SetNormalEye();
}
void BalloonManager::SetShockEyes() {
    for (auto& b : balloonList)
        if (b) b->SetShockEye();
}
void BalloonManager::SetDizzyEyes() {
    for (auto& b : balloonList)
        if (b) b->SetDizzyEye();
}

// ---- BalloonCollect ----

void BalloonCollect::Start() {
    // An ID outside the list hides every look.
    for (size_t i = 0; i < balloonObjects.size(); ++i)
        if (balloonObjects[i]) balloonObjects[i]->SetActive(static_cast<int>(i) == balloonID);
}

}  // namespace popjoust
