/*
 * Gives each drag phase the text name under which the reflection registry knows it.
 */
#include "fighters/novra_input.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER_ENUM(FingerState, {{"Began", FingerState::Began},
                               {"Executing", FingerState::Executing},
                               {"Ended", FingerState::Ended}});

}  // namespace popjoust
