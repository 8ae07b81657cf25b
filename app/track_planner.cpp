/*
 * Reduces a level to two flat lists, hazards and goals, and steers from them. Bind fills both
 * once, and Target and FullWidthAhead then only read them. Hazards keep the bounds they had at
 * Bind, while goals are looked up live, so a destroyed pickup drops out by itself.
 */
#include "app/track_planner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "combat/weapon_script.h"
#include "fighters/balloons.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_object.h"

namespace app {

void TrackPlanner::Bind(engine::SceneObject& level, Goals goals) {
    hazards_.clear();
    goals_.clear();
    std::vector<engine::BoxCollider*> boxes;
    level.GetComponentsInChildren<engine::BoxCollider>(boxes, true);
    for (auto* b : boxes) {
        const std::string& tag = b->object().tag;
        if (tag != "Water" && tag != "Obstacle") continue;
        glm::vec3 c = b->transform().position() + b->center;
        glm::vec3 h = b->size * 0.5f;
        Hazard z{c.z - h.z, c.z + h.z, c.x - h.x, c.x + h.x, false};
        // The lanes tried in Target end at 2.8 on both sides, so a box reaching 2.9 both ways
        // leaves none of them.
        z.fullWidth = z.x0 <= -2.9f && z.x1 >= 2.9f;
        hazards_.push_back(z);
    }
    std::vector<popjoust::BalloonCollect*> balloons;
    level.GetComponentsInChildren<popjoust::BalloonCollect>(balloons, true);
    for (auto* b : balloons)
        goals_.push_back({&b->object(), b, goals.skipCollected});
    if (goals.weapons) {
        std::vector<popjoust::WeaponCollect*> weapons;
        level.GetComponentsInChildren<popjoust::WeaponCollect>(weapons, true);
        for (auto* w : weapons)
            goals_.push_back({&w->object(), nullptr, false});
    }
    if (goals.byTrackOrder)
        std::sort(goals_.begin(), goals_.end(), [](const Goal& a, const Goal& b) {
            return a.object->transform().position().z < b.object->transform().position().z;
        });
}

float TrackPlanner::Target(glm::vec3 p) const {
    float pref = p.x;
    for (const Goal& g : goals_) {
        engine::SceneObject* o = g.object.Alive();
        if (!o) continue;
        if (g.watched) {
            popjoust::BalloonCollect* b = g.balloon.Alive();
            if (!b || b->collected) continue;
        }
        glm::vec3 q = o->transform().position();
        // The first listed goal from half a unit behind to 30 units ahead sets the preferred lane.
        if (q.z > p.z - 0.5f && q.z < p.z + 30.0f) {
            pref = q.x;
            break;
        }
    }
    for (float look : {16.0f, 11.0f, 7.0f, 4.0f, 2.0f}) {
        float best = 1e9f, bestX = pref;
        // The limit of 2.81 lets the last lane, 2.8, survive the rounding of repeated 0.1 steps.
        for (float x = -2.8f; x <= 2.81f; x += 0.1f) {
            bool blocked = false;
            for (const Hazard& h : hazards_) {
                // Full-width hazards are skipped because no lane avoids them; FullWidthAhead
                // reports those.
                if (h.fullWidth || h.z1 < p.z - 1.5f || h.z0 > p.z + look) continue;
                // A hazard from -1 to 1 blocks the lanes between -2.15 and 2.15.
                if (x > h.x0 - 1.15f && x < h.x1 + 1.15f) blocked = true;
            }
            if (!blocked && std::abs(x - pref) < best) best = std::abs(x - pref), bestX = x;
        }
        if (best < 1e8f) return bestX;
    }
    return pref;
}

const Hazard* TrackPlanner::FullWidthAhead(float z) const {
    for (const Hazard& h : hazards_) {
        float ahead = h.z0 - z;
        if (h.fullWidth && ahead > 0.0f && ahead < 8.0f) return &h;
    }
    return nullptr;
}

}  // namespace app
