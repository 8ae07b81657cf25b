#include "menus/menu_game.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(MenuGame, NovraBehaviour) {}

}  // namespace popjoust
