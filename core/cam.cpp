#include "core/cam.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "combat/boss.h"
#include "combat/weapon_abilities.h"
#include "core/game.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/camera.h"

namespace popjoust {

PJ_REGISTER(Cam, NovraBehaviour) {
    t.Field("novraCamera", &Cam::novraCamera)
        .Field("camSkin", &Cam::camSkin)
        .Field("camRunner", &Cam::camRunner)
        .Field("camCombat", &Cam::camCombat);
}

void Cam::Awake() {
    NovraBehaviour::Awake();
    SetCam(this);
    if (camCombat) noiseMainCam = camCombat->noise();
}

void Cam::SetSkinCam(engine::SceneObject* chara) {
    if (camSkin) {
        camSkin->SetPriority(PRIORITY_SKIN);
        camSkin->Follow(chara);
        camSkin->LookAt(chara);
    }
    if (camCombat) camCombat->SetPriority(PRIORITY_PARKED);
}

void Cam::SetRunnerCam(engine::SceneObject* chara) {
    if (camSkin) camSkin->SetPriority(PRIORITY_PARKED);
    if (camCombat) camCombat->SetPriority(PRIORITY_PARKED);
    if (camRunner) camRunner->Follow(chara);
}

engine::SceneObject* Cam::Opponent() const {
    Game* g = game();
    Map* m = g ? g->map.Alive() : nullptr;
    if (!m) return nullptr;
    if (Character* e = m->enemyCharacter.Alive()) return &e->object();
    if (Boss* b = m->bossCharacter.Alive()) return &b->object();
    return nullptr;
}

void Cam::SetCombatCam(engine::SceneObject* chara) {
    SetCombatCam(chara, Opponent());
}

void Cam::SetCombatCam(engine::SceneObject* chara, engine::SceneObject* opponent) {
    if (!camCombat) return;
    Game* g = game();
    if (g && g->map && g->map->cameraPos)
        camCombat->transform().SetPosition(g->map->cameraPos->transform().position());
    else
        DebugLogWarning("Cam: no level camera anchor for the arena view");
    camCombat->SetPriority(PRIORITY_COMBAT);
    camCombat->Follow(chara);
    if (opponent) camCombat->LookAt(opponent);
    // The picture holds both sides' balloons, the opponent's head and the fighters.
    _framed.clear();
    _opponentHead = nullptr;
    _playerBalloons = nullptr;
    _playerHead = nullptr;
    for (engine::SceneObject* side : {chara, opponent}) {
        if (!side) continue;
        _framed.push_back(side);
        std::vector<BalloonManager*> sets;
        side->GetComponentsInChildren<BalloonManager>(sets, true);
        for (BalloonManager* set : sets)
            _framed.push_back(&set->object());
        WeaponAbilities* w = side->GetComponent<WeaponAbilities>();
        engine::SceneObject* head = w ? w->head.Alive() : nullptr;
        if (head) _framed.push_back(head);
        if (side == chara) {
            _playerBalloons = sets.empty() ? nullptr : &sets.front()->object();
            _playerHead = head;
        } else {
            _opponentHead = head ? head : side;
        }
    }
}

namespace {
// Balloons float around their set's node: the picture keeps this much above it.
constexpr float kBalloonTop = 1.4f;
constexpr float kBalloonRadius = 1.3f;
constexpr float kHeadRadius = 0.4f;
// One balloon's radius (the balloon template is 1.1 wide).
constexpr float kOneBalloon = 0.6f;

// Left-handed, +Z forward: the columns are right, up, forward.
glm::quat Look(glm::vec3 dir) {
    glm::vec3 f = glm::normalize(dir);
    glm::vec3 r = glm::normalize(glm::cross(glm::vec3(0, 1, 0), f));
    return glm::quat_cast(glm::mat3(r, glm::cross(f, r), f));
}

float DistanceToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    glm::vec3 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}
}  // namespace

void Cam::LateUpdate() {
    if (camCombat && camCombat->priority == PRIORITY_COMBAT) FrameFight();
}

void Cam::FrameFight() {
    // Behind and above the player, a little to its side, as close as the fight allows: the
    // line to the opponent's head passes clear of the player's own balloons and head, and
    // everything framed fits in the lens with a margin. The aim is the middle of what is
    // framed, so the opponent sits in the upper part of the screen.
    engine::SceneObject* me = camCombat->follow.Alive();
    engine::SceneObject* foe = camCombat->lookAt.Alive();
    if (!me || !foe || _framed.empty()) return;
    // Kept lists: a steady fight frame allocates nothing.
    std::vector<glm::vec3>& points = _points;
    points.clear();
    for (const auto& r : _framed) {
        engine::SceneObject* o = r.Alive();
        if (!o) continue;
        glm::vec3 p = o->transform().position();
        if (o->GetComponent<BalloonManager>()) {
            // A set of balloons spreads sideways too.
            for (float side : {-kBalloonRadius, kBalloonRadius}) {
                points.push_back(p + glm::vec3(side, kBalloonTop, 0.0f));
                points.push_back(p + glm::vec3(side, -0.6f, 0.0f));
            }
        } else {
            points.push_back(p);
        }
    }
    glm::vec3 P = me->transform().position(), E = foe->transform().position();
    glm::vec3 along = E - P;
    along.y = 0.0f;
    float d = glm::length(along);
    glm::vec3 fwd = d > 1e-3f ? along / d : glm::vec3(0, 0, 1);
    glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd));
    engine::Camera* lens = novraCamera ? novraCamera->GetComponent<engine::Camera>() : nullptr;
    float aspect = lens ? lens->aspect() : 9.0f / 16.0f;
    if (!(aspect > 0.1f && aspect < 10.0f)) aspect = 9.0f / 16.0f;
    float tanV = engine::portable::Tan(glm::radians(camCombat->fieldOfView) * 0.5f) * 0.88f;
    float tanH = tanV * aspect;
    glm::vec3 head = _opponentHead ? _opponentHead->transform().position() : E;
    engine::SceneObject* myHead = _playerHead.Alive();
    // The player's own balloons must not cover the opponent's head or its balloons.
    std::vector<glm::vec3>&blockers = _blockers, &targets = _targets;
    blockers.clear();
    targets.assign(1, head);
    if (engine::SceneObject* set = _playerBalloons.Alive())
        if (auto* m = set->GetComponent<BalloonManager>())
            for (const auto& b : m->balloonList)
                if (b) blockers.push_back(b->transform().position());
    for (const auto& r : _framed)
        if (engine::SceneObject* o = r.Alive(); o && o != _playerBalloons.Raw())
            if (auto* m = o->GetComponent<BalloonManager>(); m && !m->isPlayer())
                for (const auto& b : m->balloonList)
                    if (b) targets.push_back(b->transform().position());

    glm::vec3 bestCam{0.0f}, bestAim{0.0f};
    float bestCost = 1e9f, bestSide = _side;
    // Over the shoulder first; further to the side when the fighters close in.
    for (float side : {1.6f, 3.6f, 5.6f}) {
        for (float back = 6.0f; back <= 14.01f; back += 1.0f) {
            for (float up = 6.0f; up <= 17.01f; up += 1.0f) {
                // The nearest placement that works, without hopping between sides.
                float cost = back + 0.6f * up + 0.8f * side + (side == _side ? 0.0f : 2.0f);
                if (cost >= bestCost) continue;
                glm::vec3 C = P - back * fwd + up * glm::vec3(0, 1, 0) + side * right;
                // No balloon or head of the player's stands in front of what must be seen.
                bool hidden = false;
                for (glm::vec3 t : targets) {
                    for (glm::vec3 bl : blockers)
                        hidden = hidden || DistanceToSegment(bl, C, t) < kOneBalloon + kHeadRadius;
                    if (myHead)
                        hidden = hidden || DistanceToSegment(myHead->transform().position(), C, t) <
                                               kHeadRadius + kHeadRadius;
                }
                if (hidden) continue;
                // Aim at the middle of the points' spread, then check the spread fits the lens.
                glm::vec3 centre(0.0f);
                for (glm::vec3 p : points)
                    centre += p;
                centre /= static_cast<float>(points.size());
                glm::quat q = Look(centre - C);
                glm::quat inv = glm::inverse(q);
                float lo = 1e9f, hi = -1e9f, l = 1e9f, r = -1e9f;
                bool behind = false;
                for (glm::vec3 p : points) {
                    glm::vec3 c = inv * (p - C);
                    if (c.z < 0.5f) {
                        behind = true;
                        break;
                    }
                    lo = std::min(lo, c.y / c.z), hi = std::max(hi, c.y / c.z);
                    l = std::min(l, c.x / c.z), r = std::max(r, c.x / c.z);
                }
                if (behind || hi - lo > 2.0f * tanV || r - l > 2.0f * tanH) continue;
                // Re-aim at the middle of the angular spread.
                glm::vec3 mid =
                    q * glm::normalize(glm::vec3((l + r) * 0.5f, (lo + hi) * 0.5f, 1.0f));
                bestCam = C;
                bestAim = C + mid * glm::length(centre - C);
                bestCost = cost;
                bestSide = side;
            }
        }
    }
    bool found = bestCost < 1e8f;
    _side = bestSide;
    if (!found) return;  // keeps the last placement
    camCombat->followOffset = bestCam - me->transform().position();
    camCombat->lookAtOffset = bestAim - foe->transform().position();
}

void Cam::CamShake(float amplitude, float frequency, float duration) {
    if (!noiseMainCam) return;
    noiseMainCam->amplitudeGain = amplitude;
    noiseMainCam->frequencyGain = frequency;
    // Each shake's own timer resets both gains, even when a later shake overwrote them.
    engine::Ref<engine::CameraNoise> noise = noiseMainCam;
    InvokeCallback(duration, [noise] {
        if (engine::CameraNoise* n = noise.Alive()) n->amplitudeGain = n->frequencyGain = 0;
    });
}

}  // namespace popjoust
