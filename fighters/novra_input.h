#pragma once
// The drag record NovraController shares with its listeners (one per controller,
// changed in place: a listener that needs the values later copies them).
#include <glm/glm.hpp>

#include <cstdint>

namespace popjoust {

enum class FingerState : int32_t { Began = 0, Executing = 1, Ended = 2 };

class NovraInput {
  public:
    FingerState State = FingerState::Ended;
    /// Virtual joystick centre, screen pixels.
    glm::vec2 StartPosition{0.0f};
    /// The finger, screen pixels.
    glm::vec2 CurrentPosition{0.0f};
    /// Finger offset from the centre in radii, length at most 1.
    glm::vec2 Direction{0.0f};
    /// Finger movement since the previous update, pixels.
    glm::vec2 Delta{0.0f};
    /// Length of the unclamped direction, clamped to 0..1.
    float Magnitude = 0.0f;
};

}  // namespace popjoust
