#include "menus/menu_win.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(MenuWin, NovraBehaviour) {}

}  // namespace popjoust
