#pragma once
// The win screen; shown and hidden by the state machine.
#include "core/novra_behaviour.h"

namespace popjoust {

class MenuWin : public NovraBehaviour {};

}  // namespace popjoust
