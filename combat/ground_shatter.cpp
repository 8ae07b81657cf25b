#include "combat/ground_shatter.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(GroundShatter, NovraBehaviour) {
    t.Field("_isPlayer", &GroundShatter::_isPlayer).Field("_enabled", &GroundShatter::_enabled);
}

}  // namespace popjoust
