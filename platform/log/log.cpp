/*
 * Sends each message to the console, the log file and a capture list, each of which can be off.
 * The level helpers format the text and end in Write, which counts repeats of a text before it
 * reaches the console or file. All state sits behind one mutex that each public function holds for
 * its whole run, so none of them may call another.
 */
#include "platform/log/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace engine::log {
namespace {
struct State {
    // Lines come from the main thread and, while the scene loads beside the opening window,
    // from the loader too; the sinks are single-threaded.
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    bool capture = false;
    bool quiet = false;
    std::vector<std::string> captured;
    std::unordered_map<std::string, int> repeats;  // times each message was written
};
// A message written every frame (a bad value met by a per-frame routine) must not flood the
// log: each text goes out this many times, then once more with a note, then no more.
constexpr int kMaxRepeats = 10;
// Bounds the memory of the repeat counts. Clearing them starts every count again, so a silenced
// message can reappear.
constexpr size_t kMaxTracked = 4096;
State& S() {
    static State s;
    return s;
}
spdlog::level::level_enum ToSpd(Level l) {
    switch (l) {
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Info:
            return spdlog::level::info;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}
const char* Tag(Level l) {
    switch (l) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warn:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "info";
}
}  // namespace

void Init(const std::string& dataDir, bool verbose) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Made once and kept over later Init calls, because spdlog registers the name and throws if it
    // is created twice.
    if (!s.console) {
        s.console = spdlog::stderr_color_st("popjoust");
        s.console->set_pattern("[%l] %v");
    }
    s.console->set_level(verbose ? spdlog::level::debug : spdlog::level::info);
    // Lets go of the old file before the new one is opened, as both may have the same path.
    s.file.reset();
    if (!dataDir.empty()) {
        try {
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(
                (std::filesystem::path(dataDir) / "popjoust.log").string(), true);
            s.file = std::make_shared<spdlog::logger>("popjoust-file", sink);
            s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
            s.file->set_level(spdlog::level::debug);
            s.file->flush_on(spdlog::level::warn);
        } catch (const std::exception& e) {
            // Goes to the console logger directly: Write would lock the mutex already held here.
            // Logging then continues without a file.
            s.console->warn("log file unavailable in {}: {}", dataDir, e.what());
        }
    }
}

void Write(Level level, std::string_view message) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Comes before the repeat limit and the quiet test, so a capture holds every message, silenced
    // ones too.
    if (s.capture) s.captured.push_back(fmt::format("{}: {}", Tag(level), message));
    if (s.repeats.size() >= kMaxTracked) s.repeats.clear();
    // Counted by text alone, so the same words at two levels share one count.
    const int seen = ++s.repeats[std::string(message)];
    if (seen > kMaxRepeats + 1) return;
    std::string noted;
    if (seen == kMaxRepeats + 1) {
        noted = fmt::format("{} (repeated {} times; no longer logged)", message, kMaxRepeats);
        // message now views noted, which is why noted is declared outside this block and lives
        // until both loggers have run.
        message = noted;
    }
    if (!s.quiet) {
        // A message written before Init still gets a console.
        if (!s.console) {
            s.console = spdlog::stderr_color_st("popjoust");
            s.console->set_pattern("[%l] %v");
        }
        s.console->log(ToSpd(level), message);
    }
    if (s.file) s.file->log(ToSpd(level), message);
}

std::vector<std::string> TakeCaptured() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> out;
    out.swap(s.captured);
    return out;
}

void SetCapture(bool on) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capture = on;
    // Stopping the capture drops what was not yet taken, so call TakeCaptured first.
    if (!on) s.captured.clear();
}

void SetQuiet(bool quiet) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.quiet = quiet;
}

}  // namespace engine::log
