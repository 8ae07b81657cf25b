#include "menus/menu_home.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(MenuHome, NovraBehaviour) {}

}  // namespace popjoust
