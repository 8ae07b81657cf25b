/*
 * Opens a data folder's store through the game's own Prefs class while log output is captured, and
 * returns its counters together with the error lines.
 */
#include "store_check.h"

#include <filesystem>

#include "platform/log/log.h"
#include "platform/prefs/prefs.h"

namespace reliability {

StoreState ReadStore(const std::string& dir) {
    engine::log::SetCapture(true);
    // Throws away lines captured earlier, so that `errors` holds only what this store logs.
    engine::log::TakeCaptured();
    StoreState s;
    {
        engine::Prefs p;
        s.healthy = p.Open(dir);
        s.level = p.GetInt("LEVEL1", 1);
        s.bosses = p.GetInt("LevelBoss1", 0);
        s.played = p.GetInt("LEVEL_PLAYED1", 0);
        s.won = p.GetInt("LEVEL_WON1", 0);
        s.json = p.DumpJson();
        p.Close();
    }
    for (const std::string& line : engine::log::TakeCaptured())
        if (line.rfind("error:", 0) == 0) s.errors.push_back(line);
    engine::log::SetCapture(false);
    return s;
}

std::vector<std::string> SetAsideFiles(const std::string& dir) {
    std::vector<std::string> out;
    // With an error code, a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().find("damaged") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

}  // namespace reliability
