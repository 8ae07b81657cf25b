#pragma once
// A scripted rider for the runner track: plans its lane with the autoplay bot's planner,
// steers the player through the HUD joystick's move event and uses the balloon float where
// the whole track is blocked, the way a player would.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/track_planner.h"
#include "core/game.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/ui_joystick.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace levels_test {

class LevelBot {
  public:
    LevelBot(engine::Scene& scene, popjoust::Map& map) : map_(map) {
        stick_ = scene.FindComponent<popjoust::UiJoystick>(true);
        // Balloons only, in scene order: the rider tests the balloon float, not the weapons.
        track_.Bind(map.object(), {.weapons = false, .byTrackOrder = false, .skipCollected = true});
    }

    /// One frame of decisions, before the frame runs.
    void Step() {
        popjoust::Character* c = map_.playerCharacter.Alive();
        if (!c || !c->sphere || !c->runnerMode()) return;
        glm::vec3 p = c->sphere->transform().position();
        glm::vec3 v = c->sphere->velocity();
        MaybeFloat(*c, p);
        float target = track_.Target(p);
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
        if (const app::Hazard* h = track_.FullWidthAhead(p.z)) {
            // What the HUD's balloon button does.
            c.InflateBalloon();
            bm->InflateBalloon();
            ++floats_;
            nextFloatZ_ = h->z1;
        }
    }

    popjoust::Map& map_;
    popjoust::UiJoystick* stick_ = nullptr;
    app::TrackPlanner track_;
    bool held_ = false;
    int floats_ = 0;
    float nextFloatZ_ = -1e9f;
};

}  // namespace levels_test
