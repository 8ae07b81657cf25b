#pragma once
// Relay of the vehicles' animation events: the walker's take-off and the footsteps.
#include "core/novra_behaviour.h"

namespace popjoust {

class VehicleScript;

class AnimationEvent : public NovraBehaviour {
  public:
    /// Finds the nearest vehicle table on this node or above it.
    void Start() override;

    /// Walker take-off frame: the vehicle table's `StartJump`.
    void StartJump();
    /// Walker footstep: one of "Ve_Wal_Walk1".."Ve_Wal_Walk5".
    void MechaStep();
    /// Spider footstep: one of "Ve_Spid_Walk1".."Ve_Spid_Walk5".
    void SpiderStep();

    engine::Ref<VehicleScript> _vehicleScript;
};

}  // namespace popjoust
