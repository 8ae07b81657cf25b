#pragma once
// Reads a data directory's preference store the way the next start of the game would.
#include <string>
#include <vector>

namespace reliability {

/// The progress counters the tests follow, and how the store opened.
struct StoreState {
    bool healthy = false;
    int level = 1;                    ///< LEVEL1
    int bosses = 0;                   ///< LevelBoss1
    int played = 0;                   ///< LEVEL_PLAYED1
    int won = 0;                      ///< LEVEL_WON1
    std::vector<std::string> errors;  ///< error lines logged while opening
    std::string json;                 ///< the whole store
};

/// Opens `<dir>/prefs.db`, reads it and closes it again.
StoreState ReadStore(const std::string& dir);
/// Files in `dir` whose name holds "damaged" (set aside by the store).
std::vector<std::string> SetAsideFiles(const std::string& dir);

}  // namespace reliability
