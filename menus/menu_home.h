#pragma once
// The home screen; shown and hidden by the state machine.
#include "core/novra_behaviour.h"

namespace popjoust {

class MenuHome : public NovraBehaviour {};

}  // namespace popjoust
