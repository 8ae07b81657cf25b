#pragma once
// Keeps a screen's rectangle clear of notches, rounded corners and system bars: its edges move
// in by the view's safe-area insets whenever they change (zero on a desktop window).
#include <glm/glm.hpp>

#include "core/novra_behaviour.h"

namespace popjoust {

class SafeArea : public NovraBehaviour {
  public:
    SafeArea() { EnableTicks(engine::kTickUpdate); }

    void Update() override;
    /// Places the rectangle for these insets (left, bottom, right, top, view pixels).
    void Apply(glm::vec4 insets);

  private:
    glm::vec4 _applied{-1.0f};
};

}  // namespace popjoust
