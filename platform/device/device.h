#pragma once
// Device facts: build kind, app version, data directory.
#include <glm/glm.hpp>

#include <string>

namespace engine::device {

/// True in development builds (debug logs and debug switches allowed).
bool IsDevelopmentBuild();
/// The application's version text ("0.1.0").
const std::string& AppVersion();
/// Directory for preferences and logs; created on first use.
const std::string& DataDir();
/// Overrides the data directory (the --data-dir option); returns false, with `error` set, if it
/// cannot be made or is not a directory.
bool SetDataDir(const std::string& dir, std::string* error = nullptr);
/// The directory DataDir() would use, without making it (empty when there is none).
std::string DefaultDataDir();
/// Keeps other processes of the game off the data directory while this one runs (a lock
/// file the system releases when the process ends, however it ends). False, with `error` set,
/// when another process holds it.
bool LockDataDir(std::string& error);
/// Size in pixels of the game view (the reference 1248 x 2688 when there is no window).
int ScreenWidth();
int ScreenHeight();
/// Set by the window layer when the view changes size.
void SetScreenSize(int width, int height);
/// Parts of the game view that cutouts, rounded corners and system bars cover, in game-view
/// pixels: left, bottom, right, top. Zero on a desktop window.
glm::vec4 SafeAreaInsets();
/// Set by the window layer from the system's insets of the whole window (see
/// Window::ViewInsets); tests and tools set it to see a notched phone.
void SetSafeAreaInsets(glm::vec4 insets);
/// Folder of the running binary (with a trailing slash), or empty.
std::string BaseDir();
/// Frees what the platform keeps for the calling thread: the last call of a thread the
/// platform did not start (nothing frees it at that thread's end).
void ReleaseThreadState();
/// Seconds from a monotonic clock, for frame timing.
double MonotonicSeconds();

/// The game asks to end: the frame loop stops after the current frame (a phone's app then
/// returns from its main function).
void RequestQuit();
bool QuitRequested();
/// Forgets a request (a loop started again, tests).
void ResetQuitRequest();
/// Platform name ("Linux", "Android").
std::string Platform();

}  // namespace engine::device
