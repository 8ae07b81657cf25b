#pragma once
// Platform log: console and a file in the data directory.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Debug, Info, Warn, Error };

/// Opens the log file in `dataDir` (empty: console only).
void Init(const std::string& dataDir, bool verbose);
void Write(Level level, std::string_view message);
/// Messages written since the last call (tests read what was logged).
std::vector<std::string> TakeCaptured();
/// Starts or stops keeping messages for TakeCaptured.
void SetCapture(bool on);
/// Silences console output (tests, benchmarks); the capture still works.
void SetQuiet(bool quiet);

template <class... A>
void Debug(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warn(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Warn, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Error, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace engine::log
