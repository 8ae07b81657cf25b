#pragma once
// The lose screen; shown and hidden by the state machine.
#include "core/novra_behaviour.h"

namespace popjoust {

class MenuLose : public NovraBehaviour {};

}  // namespace popjoust
