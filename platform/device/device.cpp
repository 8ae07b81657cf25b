#include "platform/device/device.h"

#include <SDL.h>

#include <atomic>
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

bool SetDataDir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        log::Error("cannot use data directory {}: {}", dir, ec.message());
        return false;
    }
    Dir() = dir;
    return true;
}

const std::string& DataDir() {
    if (Dir().empty()) {
        char* p = SDL_GetPrefPath("Novra", "PopJoust");
        if (p) {
            std::string s = p;
            SDL_free(p);
            if (!s.empty() && s.back() == '/') s.pop_back();
            Dir() = s;
        } else {
            Dir() = ".";
        }
    }
    return Dir();
}

namespace {
int g_screenW = 1248, g_screenH = 2688;
}
int ScreenWidth() {
    return g_screenW;
}
int ScreenHeight() {
    return g_screenH;
}
void SetScreenSize(int w, int h) {
    g_screenW = w > 0 ? w : 1;
    g_screenH = h > 0 ? h : 1;
}

namespace {
glm::vec4 g_safeArea{0.0f};
}
glm::vec4 SafeAreaInsets() {
    return g_safeArea;
}
void SetSafeAreaInsets(glm::vec4 insets) {
    g_safeArea = glm::max(insets, glm::vec4(0.0f));
}

std::string BaseDir() {
    char* b = SDL_GetBasePath();
    std::string s = b ? b : "";
    SDL_free(b);
    return s;
}

double MonotonicSeconds() {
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
