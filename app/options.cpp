/*
 * Turns the argument list into an Options in one pass from left to right, then checks the
 * combinations that depend on more than one option. Each value is checked as it is read, and the
 * first problem fills the error text and ends the parse, so the caller gets either a complete
 * Options or one message. The checks on pairs wait until the loop is done, which leaves the order
 * of the options free. Limits that depend on the rest of the start-up, such as a screenshot
 * needing a window, are left to main.
 */
#include "app/options.h"

#include <cctype>
#include <charconv>

namespace app {
namespace {
// The whole string must be the number: from_chars stops at the first character it cannot use, so
// "12x" is refused by the end-pointer test, and an empty string, a leading space or plus sign, or
// a value too large for T by the error code. An unsigned T also refuses a minus sign.
template <class T>
bool ToNumber(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
// The showroom's five vehicles: runner, drone, walker, spider, spinner.
constexpr int kLastVehicle = 4;
}  // namespace

// These names are also the spellings --bot accepts, because ParseOptions compares its value with
// them. Good leaves the switch to share the final return, which also covers a value outside the
// enum.
const char* BotProfileName(BotProfile p) {
    switch (p) {
        case BotProfile::Never:
            return "never";
        case BotProfile::Casual:
            return "casual";
        case BotProfile::Good:
            break;
    }
    return "good";
}

// The ranges and defaults in this text are written out by hand: a change to kLastVehicle or to a
// default in Options has to be repeated here.
const char* Usage() {
    return "usage: popjoust [options]\n"
           "  --headless          no window, no audio device\n"
           "  --frames N          stop after N frames\n"
           "  --autoplay          a bot plays through the player's inputs\n"
           "  --bot P             --autoplay with the bot profile never, casual or good\n"
           "  --levels N          with --autoplay: stop after N finished levels\n"
           "  --level N           start at normal level N (written to the store)\n"
           "  --boss N            start at boss fight N, 1-based (written to the store)\n"
           "  --vehicle K         unlock and select vehicle K (0-4) before the start\n"
           "  --seed N            seed of every random draw (default 1)\n"
           "  --data-dir DIR      preferences and logs\n"
           "  --assets DIR        assets root (default: next to the binary)\n"
           "  --screenshot FILE   with --frames: save the last frame as PNG\n"
           "  --window-size WxH   the window's size in pixels\n"
           "  --games-api URL     base URL of the games service\n"
           "  --scene PATH        load another scene than Scenes/Game\n"
           "  --region CC         the player's country for the ad SDK's consent rules (two "
           "letters)\n"
           "  --print-prefs       print the preference store as JSON and exit\n"
           "  --report-startup    print when the first frame and the home screen show, then quit\n"
           "  --state-hash        print hash=... of the final state at exit\n"
           "  --report-frames     print each windowed frame's time (frame, render) in ms\n"
           "  --help              this text\n";
}

// A repeated option overwrites its earlier value, so the last one counts. --help only sets a flag
// and parsing goes on, so an unknown option after it still fails.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it again as an option. A following "--" word counts as a missing value: "--frames
        // --headless" reports that --frames needs one. A single dash passes, which lets "--frames
        // -5" reach the range message.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--autoplay")
            o.autoplay = true;
        else if (a == "--print-prefs")
            o.printPrefs = true;
        else if (a == "--report-startup")
            o.reportStartup = true;
        else if (a == "--state-hash")
            o.stateHash = true;
        else if (a == "--report-frames")
            o.reportFrames = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            // Zero is accepted and runs no frames; negative numbers are refused because -1 stands
            // for no limit.
            if (!ToNumber(v, o.frames) || o.frames < 0) {
                error = "--frames needs a whole number >= 0, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--levels") {
            if (!value(v)) return std::nullopt;
            if (!ToNumber(v, o.levels) || o.levels < 1) {
                error = "--levels needs a whole number >= 1, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--bot") {
            if (!value(v)) return std::nullopt;
            bool known = false;
            for (BotProfile p : {BotProfile::Never, BotProfile::Casual, BotProfile::Good})
                if (v == BotProfileName(p)) o.bot = p, known = true;
            if (!known) {
                error = "--bot needs never, casual or good, not '" + v + "'";
                return std::nullopt;
            }
            // A profile implies the bot, so "--bot casual --levels 3" passes the --levels check
            // below without --autoplay.
            o.autoplay = true;
        } else if (a == "--level" || a == "--boss") {
            if (!value(v)) return std::nullopt;
            // Both options share one range check, so the number is read into a local first and
            // then stored in the field that belongs to the option given.
            int n = 0;
            if (!ToNumber(v, n) || n < 1) {
                error = a + " needs a whole number >= 1, not '" + v + "'";
                return std::nullopt;
            }
            (a == "--level" ? o.startLevel : o.startBoss) = n;
        } else if (a == "--vehicle") {
            if (!value(v)) return std::nullopt;
            if (!ToNumber(v, o.vehicle) || o.vehicle < 0 || o.vehicle > kLastVehicle) {
                error = "--vehicle needs a vehicle number from 0 to " +
                        std::to_string(kLastVehicle) + ", not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // The seed is unsigned, so "-1" already fails in ToNumber and needs no range test.
            if (!ToNumber(v, o.seed)) {
                error = "--seed needs a whole number >= 0, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
            if (o.dataDir.empty()) {
                error = "--data-dir needs a folder, not an empty name";
                return std::nullopt;
            }
            // Reached only with a non-empty name. main uses the flag to end the run when the
            // chosen folder is unusable.
            o.dataDirGiven = true;
        } else if (a == "--assets") {
            // An empty value is let through and acts as if the option was not given: main then
            // uses the default assets folder.
            if (!value(o.assetsDir)) return std::nullopt;
        } else if (a == "--window-size") {
            if (!value(v)) return std::nullopt;
            const size_t x = v.find('x');
            // The missing "x" is tested first, since npos + 1 wraps to 0 and the height would be
            // read from the whole string. "1280x720" splits into 1280 and 720; "1280x720x2" fails
            // because "720x2" is not a number.
            if (x == std::string::npos || !ToNumber(v.substr(0, x), o.windowWidth) ||
                !ToNumber(v.substr(x + 1), o.windowHeight) || o.windowWidth < 64 ||
                o.windowHeight < 64 || o.windowWidth > 8192 || o.windowHeight > 8192) {
                error = "--window-size needs WIDTHxHEIGHT, each 64 to 8192, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--games-api") {
            if (!value(o.gamesApi)) return std::nullopt;
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
        } else if (a == "--region") {
            if (!value(v)) return std::nullopt;
            // isalpha is undefined for negative values, which a plain char can hold for non-ASCII
            // bytes, hence the casts. The letters keep the case they were typed in.
            if (v.size() != 2 || !std::isalpha(static_cast<unsigned char>(v[0])) ||
                !std::isalpha(static_cast<unsigned char>(v[1]))) {
                error = "--region needs a two-letter country code, not '" + v + "'";
                return std::nullopt;
            }
            o.region = v;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    if (o.levels > 0 && !o.autoplay) {
        error = "--levels only counts the bot's levels: it needs --autoplay";
        return std::nullopt;
    }
    // Both would write the same progress keys, and WriteStartProgress looks at the level first, so
    // the boss would be dropped silently.
    if (o.startLevel > 0 && o.startBoss > 0) {
        error = "--level and --boss both choose where the run starts: give one of them";
        return std::nullopt;
    }
    // Without a frame count there is no last frame to save. "--frames 0" passes here and is
    // refused by main.
    if (!o.screenshot.empty() && o.frames < 0) {
        error = "--screenshot needs --frames N";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
