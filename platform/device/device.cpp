/*
 * Keeps process-wide facts behind free functions: the data directory, view size, safe area and
 * quit flag. The directory comes from SetDataDir or, failing that, from the first DataDir call,
 * which LockDataDir makes as well. An override therefore has to come before the lock and before
 * other threads use the directory.
 */
#include "platform/device/device.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <mutex>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/log/log.h"

namespace engine::device {
namespace {
std::string& Dir() {
    static std::string d;
    return d;
}
}  // namespace

bool IsDevelopmentBuild() {
    return PJ_DEV_BUILD != 0;
}

const std::string& AppVersion() {
    static const std::string v = PJ_APP_VERSION;
    return v;
}

bool SetDataDir(const std::string& dir, std::string* error) {
    std::error_code ec;
    // An existing directory is not an error here, so ec tells of real failures alone. On failure
    // Dir() keeps its earlier value.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (dir.empty() || ec || !std::filesystem::is_directory(dir)) {
        const std::string why = dir.empty() ? "no folder named"
                                : ec        ? ec.message()
                                            : "not a directory";
        log::Error("cannot use data directory '{}': {}", dir, why);
        if (error) *error = why;
        return false;
    }
    Dir() = dir;
    return true;
}

std::string DefaultDataDir() {
    if (!Dir().empty()) return Dir();
#if defined(__linux__) && !defined(__ANDROID__)
    // Where SDL_GetPrefPath puts it, which would also create it.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset. With HOME=/home/player and no XDG_DATA_HOME the result is
    // /home/player/.local/share/Novra/PopJoust.
    if (xdg && *xdg) return std::string(xdg) + "/Novra/PopJoust";
    if (home && *home) return std::string(home) + "/.local/share/Novra/PopJoust";
    return "";
#else
    return DataDir();
#endif
}

bool LockDataDir(std::string& error) {
    static int held = -1;
    // A second flock through a new descriptor would conflict with the one this process already
    // holds, so later calls stop here.
    if (held >= 0) return true;
    const std::string path = DataDir() + "/popjoust.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A folder that cannot take the lock file cannot take the store either: the store
        // reports that itself.
        log::Warn("cannot make the lock file {}: {}", path, std::strerror(errno));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno. EWOULDBLOCK alone means another holder;
        // other failures let the game start with a warning.
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) {
            error = "the data directory " + DataDir() + " is in use by another game process";
            return false;
        }
        log::Warn("cannot lock {}: {}", path, std::strerror(e));
        return true;
    }
    held = fd;  // kept open for the life of the process
    return true;
}

const std::string& DataDir() {
    if (Dir().empty()) {
        char* p = SDL_GetPrefPath("Novra", "PopJoust");
        if (p) {
            std::string s = p;
            SDL_free(p);
            // LockDataDir and others append "/name", so the trailing slash SDL adds is dropped.
            if (!s.empty() && s.back() == '/') s.pop_back();
            Dir() = s;
        } else {
            Dir() = ".";
        }
    }
    return Dir();
}

namespace {
// Read by the scene loading on a worker while the window that sets them opens.
std::atomic<int> g_screenW{1248}, g_screenH{2688};
}  // namespace
int ScreenWidth() {
    return g_screenW.load(std::memory_order_relaxed);
}
int ScreenHeight() {
    return g_screenH.load(std::memory_order_relaxed);
}
void SetScreenSize(int w, int h) {
    // Zero and negative sizes become 1. The two stores are separate, so a reader may briefly pair
    // the new width with the old height.
    g_screenW.store(w > 0 ? w : 1, std::memory_order_relaxed);
    g_screenH.store(h > 0 ? h : 1, std::memory_order_relaxed);
}

namespace {
// The four floats must change together, so a mutex keeps a reader from getting half of an update.
std::mutex g_safeAreaMutex;
glm::vec4 g_safeArea{0.0f};
}  // namespace
glm::vec4 SafeAreaInsets() {
    std::lock_guard<std::mutex> lock(g_safeAreaMutex);
    return g_safeArea;
}
void SetSafeAreaInsets(glm::vec4 insets) {
    std::lock_guard<std::mutex> lock(g_safeAreaMutex);
    g_safeArea = glm::max(insets, glm::vec4(0.0f));
}

void ReleaseThreadState() {
    SDL_TLSCleanup();  // the thread's error text, made by any SDL call that failed
}

std::string BaseDir() {
    char* b = SDL_GetBasePath();
    std::string s = b ? b : "";
    SDL_free(b);
    return s;
}

double MonotonicSeconds() {
    // The frequency is fixed while the system runs, so it is read once. The zero point is
    // arbitrary: use differences between two readings.
    static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
}

std::string Platform() {
    return SDL_GetPlatform();
}

namespace {
std::atomic<bool> g_quitRequested{false};
}
void RequestQuit() {
    g_quitRequested = true;
}
bool QuitRequested() {
    return g_quitRequested;
}
void ResetQuitRequest() {
    g_quitRequested = false;
}

}  // namespace engine::device
