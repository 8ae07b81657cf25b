#pragma once
// A scripted rider for the runner track: reads the level's hazards, steers the player
// through the HUD joystick's move event and uses the balloon float where the whole track
// is blocked, the way a player would.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/game.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/ui_joystick.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace levels_test {

struct Hazard {
    float z0, z1, x0, x1;
    bool fullWidth;
};

/// Axis-aligned hazards of a level (water volumes and obstacles), in world space.
inline std::vector<Hazard> ReadHazards(engine::SceneObject& level) {
    std::vector<engine::BoxCollider*> boxes;
    level.GetComponentsInChildren<engine::BoxCollider>(boxes, true);
    std::vector<Hazard> out;
    for (auto* b : boxes) {
        const std::string& tag = b->object().tag;
        if (tag != "Water" && tag != "Obstacle") continue;
        glm::vec3 c = b->transform().position() + b->center;
        glm::vec3 h = b->size * 0.5f;
        Hazard z{c.z - h.z, c.z + h.z, c.x - h.x, c.x + h.x, false};
        z.fullWidth = z.x0 <= -2.9f && z.x1 >= 2.9f;
        out.push_back(z);
    }
    return out;
}

class LevelBot {
  public:
    LevelBot(engine::Scene& scene, popjoust::Map& map) : map_(map) {
        stick_ = scene.FindComponent<popjoust::UiJoystick>(true);
        hazards_ = ReadHazards(map.object());
        std::vector<popjoust::BalloonCollect*> pickups;
        map.object().GetComponentsInChildren<popjoust::BalloonCollect>(pickups, true);
        for (auto* b : pickups)
            pickups_.push_back(b);
    }

    /// One frame of decisions, before the frame runs.
    void Step() {
        popjoust::Character* c = map_.playerCharacter.Alive();
        if (!c || !c->sphere || !c->runnerMode()) return;
        glm::vec3 p = c->sphere->transform().position();
        glm::vec3 v = c->sphere->velocity();
        MaybeFloat(*c, p);
        float target = Target(p);
        float jx = std::clamp(0.9f * (target - p.x) - 0.22f * v.x, -1.0f, 1.0f);
        if (!stick_) return;
        if (std::abs(jx) > 0.03f) {
            stick_->onMove.Invoke(glm::vec2(jx, 0.0f), popjoust::UiJoystick::e_Action::EXECUTING);
            held_ = true;
        } else if (held_) {
            stick_->onMove.Invoke(glm::vec2(0.0f), popjoust::UiJoystick::e_Action::ENDED);
            held_ = false;
        }
    }

    int floats() const { return floats_; }
    /// Off: the rider never uses the balloon float.
    bool useFloat = true;

  private:
    void MaybeFloat(popjoust::Character& c, glm::vec3 p) {
        popjoust::BalloonManager* bm = c.balloonManager.Alive();
        if (!useFloat || !bm || bm->count() < 2 || p.z < nextFloatZ_) return;
        for (const Hazard& h : hazards_) {
            if (!h.fullWidth) continue;
            float ahead = h.z0 - p.z;
            if (ahead > 0.0f && ahead < 8.0f) {
                // What the HUD's balloon button does.
                c.InflateBalloon();
                bm->InflateBalloon();
                ++floats_;
                nextFloatZ_ = h.z1;
                return;
            }
        }
    }

    float Target(glm::vec3 p) const {
        // Heads for the next balloon pickup; otherwise keeps its line.
        float pref = p.x;
        for (const auto& b : pickups_) {
            if (!b || b->collected) continue;
            glm::vec3 q = b->transform().position();
            if (q.z > p.z - 0.5f && q.z < p.z + 30.0f) {
                pref = q.x;
                break;
            }
        }
        for (float look : {16.0f, 11.0f, 7.0f, 4.0f, 2.0f}) {
            float best = 1e9f, bestX = pref;
            for (float x = -2.8f; x <= 2.81f; x += 0.1f) {
                bool blocked = false;
                for (const Hazard& h : hazards_) {
                    if (h.fullWidth || h.z1 < p.z - 1.5f || h.z0 > p.z + look) continue;
                    if (x > h.x0 - 1.15f && x < h.x1 + 1.15f) blocked = true;
                }
                if (!blocked && std::abs(x - pref) < best) best = std::abs(x - pref), bestX = x;
            }
            if (best < 1e8f) return bestX;
        }
        return pref;
    }

    popjoust::Map& map_;
    popjoust::UiJoystick* stick_ = nullptr;
    std::vector<Hazard> hazards_;
    std::vector<engine::Ref<popjoust::BalloonCollect>> pickups_;
    bool held_ = false;
    int floats_ = 0;
    float nextFloatZ_ = -1e9f;
};

}  // namespace levels_test
