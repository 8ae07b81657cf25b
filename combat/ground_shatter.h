#pragma once
// The stun volume carried by the ground-shatter and spinner-rush effects. Which side made
// it is set by the effects catalogue; the stun itself comes with the vehicle abilities.
#include "core/novra_behaviour.h"

namespace popjoust {

class GroundShatter : public NovraBehaviour {
  public:
    /// Sets the side that made the effect.
    void SetPlayer(bool a) { _isPlayer = a; }

    /// The side that made the effect; only fighters of the other side are stunned.
    bool _isPlayer = false;
    /// The volume stuns only while true.
    bool _enabled = false;
};

}  // namespace popjoust
