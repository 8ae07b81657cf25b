#pragma once
// Shared by the simulated outside SDKs: JSON-lines journals in the data directory and the
// queue through which SDK answers reach the main thread.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace engine::sdk {

/// Appends one JSON object as a line to `file` in the data directory (with a "time" stamp).
void AppendJournal(const std::string& file, nlohmann::ordered_json line);
/// Full path of a journal file in the data directory.
std::string JournalPath(const std::string& file);
/// Queues an SDK answer for the main thread.
void Post(std::function<void()> fn);
/// Runs the queued answers (once a frame, on the main thread); returns how many ran.
int Pump();

}  // namespace engine::sdk
