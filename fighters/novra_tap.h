#pragma once
// The tap record NovraController shares with its listeners (reused for every tap).
#include <glm/glm.hpp>

namespace popjoust {

class NovraTap {
  public:
    /// Where the tap landed, screen pixels.
    glm::vec2 TapPosition{0.0f};
};

}  // namespace popjoust
