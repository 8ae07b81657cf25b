#pragma once
// Runs the real popjoust binary as a child process: captured output, a kill at a chosen moment
// or on a chosen output line, resource limits, and the child's peak memory.
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

/// What to run and how.
struct GameRun {
    std::vector<std::string> args;                         ///< after the binary's path
    std::vector<std::pair<std::string, std::string>> env;  ///< set in the child only
    double killAfterSeconds = -1;                          ///< SIGKILL then (< 0: never)
    double timeoutSeconds = 300;                           ///< SIGKILL then, counted as a hang
    long fileSizeLimitBytes = -1;                          ///< RLIMIT_FSIZE (< 0: none)
    /// Each stdout line as it comes; returning false kills the child with SIGKILL at once.
    std::function<bool(const std::string& line, pid_t pid)> onLine;
};

/// How it ended.
struct GameResult {
    int exitCode = -1;      ///< -1 when killed by a signal
    int signal = 0;         ///< the killing signal, 0 on a normal exit
    bool timedOut = false;  ///< killed because `timeoutSeconds` passed
    std::string out, err;
    long peakRssKb = 0;  ///< the child's maximum resident set
    double seconds = 0;
};

/// The binary (PJ_BINARY) and assets (PJ_ASSETS); empty when the environment lacks them.
std::string Binary();
std::string Assets();
/// `--headless --assets <PJ_ASSETS> --data-dir <dir>` followed by `more`.
std::vector<std::string> HeadlessArgs(const std::string& dataDir, std::vector<std::string> more);
/// Runs the binary to its end (or the kill) and collects everything.
GameResult RunGame(const GameRun& run);
/// A process's current and peak resident set from /proc (kB; 0 when unreadable).
std::pair<long, long> ResidentKb(pid_t pid);
/// An integer from the environment, `def` when unset or not a number (full runs raise them).
int EnvInt(const char* name, int def);
/// How often `what` appears in `text`.
int Occurrences(const std::string& text, const std::string& what);
/// Lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

}  // namespace reliability
