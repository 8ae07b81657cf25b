#pragma once
// Where a run starts: --level, --boss and --vehicle write the player's progress into the store
// as the game itself would have left it, before the scene reads it.
#include "app/options.h"

namespace app {

/// Writes the start chosen in `opts` (nothing when none was); the store must be open.
void WriteStartProgress(const Options& opts);

}  // namespace app
