#pragma once
// Relay of the vehicles' animation events (footsteps) to sounds.
#include "core/novra_behaviour.h"

namespace popjoust {

class AnimationEvent : public NovraBehaviour {
  public:
    /// Walker footstep: one of "Ve_Wal_Walk1".."Ve_Wal_Walk5".
    void MechaStep();
    /// Spider footstep: one of "Ve_Spid_Walk1".."Ve_Spid_Walk5".
    void SpiderStep();
};

}  // namespace popjoust
