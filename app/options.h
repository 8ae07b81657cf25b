#pragma once
// Command line of the popjoust binary.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// How the autoplay bot plays: a player who never steers, a casual one, a good one.
enum class BotProfile { Never, Casual, Good };
const char* BotProfileName(BotProfile p);

struct Options {
    bool headless = false;
    int64_t frames = -1;  ///< stop after this many frames (-1: run until quit)
    bool autoplay = false;
    int levels = -1;
    BotProfile bot = BotProfile::Good;
    int startLevel = -1;  ///< --level N: the run starts at normal level N (-1: the stored one)
    int startBoss = -1;   ///< --boss N: the run starts at boss fight N, 1-based
    int vehicle = -1;     ///< --vehicle K: the run's vehicle, unlocked and selected (-1: stored)
    uint64_t seed = 1;
    std::string dataDir;
    bool dataDirGiven = false;  ///< --data-dir was given (even as "")
    std::string assetsDir;
    std::string screenshot;
    int windowWidth = 0, windowHeight = 0;  ///< --window-size WxH (0: the default size)
    std::string gamesApi;
    std::string scene = "Scenes/Game";
    std::string region;  ///< the player's country for the ad SDK ("": the device locale's)
    bool printPrefs = false;
    bool reportStartup = false;  ///< print start-up milestones (monotonic ns) and quit at home
    bool stateHash = false;      ///< print `hash=...` of the final state at exit
    bool reportFrames = false;   ///< print each windowed frame's work time (scripts/frame_bench)
    bool help = false;
};

/// Parses argv; on failure returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
/// The usage text.
const char* Usage();

}  // namespace app
