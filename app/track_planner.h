#pragma once
// The bots' runner-track planner: reads a level's hazards (water volumes and obstacles) and
// pickups, and picks the lane to steer for. The autoplay bot and the level tests' rider both
// steer by it.
#include <glm/glm.hpp>

#include <vector>

#include "platform/scene/ref.h"

namespace engine {
class SceneObject;
}
namespace popjoust {
class BalloonCollect;
}

namespace app {

/// An axis-aligned hazard, in world space.
struct Hazard {
    float z0, z1, x0, x1;
    bool fullWidth;  ///< blocks every lane: only the balloon float passes it
};

class TrackPlanner {
  public:
    /// Which pickups the rider heads for.
    struct Goals {
        bool weapons = true;         ///< weapon pickups too, not only balloons
        bool byTrackOrder = true;    ///< the nearest along the track first (else scene order)
        bool skipCollected = false;  ///< a balloon marked collected is no goal any more
    };

    /// Reads the level under `level`; forgets the previous one.
    void Bind(engine::SceneObject& level, Goals goals);
    /// The lane (world x) to steer for from `p`: the next pickup's lane if no hazard is in the
    /// way, else the clear lane nearest to it, looking less far ahead until one is clear.
    float Target(glm::vec3 p) const;
    /// The first full-width hazard starting less than 8 units ahead of `z`, or null.
    const Hazard* FullWidthAhead(float z) const;

  private:
    struct Goal {
        engine::Ref<engine::SceneObject> object;
        engine::Ref<popjoust::BalloonCollect> balloon;  ///< watched when `watched`
        bool watched = false;  ///< a balloon whose collected mark ends it as a goal
    };
    std::vector<Hazard> hazards_;
    std::vector<Goal> goals_;
};

}  // namespace app
