#pragma once
// The game screen; shown and hidden by the state machine.
#include "core/novra_behaviour.h"

namespace popjoust {

class MenuGame : public NovraBehaviour {};

}  // namespace popjoust
