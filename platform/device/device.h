#pragma once
// Device facts: build kind, app version, data directory.
#include <string>

namespace engine::device {

/// True in development builds (debug logs and debug switches allowed).
bool IsDevelopmentBuild();
/// The application's version text ("0.1.0").
const std::string& AppVersion();
/// Directory for preferences and logs; created on first use.
const std::string& DataDir();
/// Overrides the data directory (the --data-dir option); returns false if it cannot be made.
bool SetDataDir(const std::string& dir);
/// Size in pixels of the game view (the reference 1248 x 2688 when there is no window).
int ScreenWidth();
int ScreenHeight();
/// Set by the window layer when the view changes size.
void SetScreenSize(int width, int height);
/// Folder of the running binary (with a trailing slash), or empty.
std::string BaseDir();
/// Seconds from a monotonic clock, for frame timing.
double MonotonicSeconds();
/// Platform name ("Linux", "Android").
std::string Platform();

}  // namespace engine::device
