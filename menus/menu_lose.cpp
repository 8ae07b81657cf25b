#include "menus/menu_lose.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(MenuLose, NovraBehaviour) {}

}  // namespace popjoust
