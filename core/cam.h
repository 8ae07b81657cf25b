#pragma once
// The camera rig, registered as the game's camera.
#include "core/novra_behaviour.h"

namespace popjoust {

class Cam : public NovraBehaviour {
  public:
    void Awake() override;
};

}  // namespace popjoust
