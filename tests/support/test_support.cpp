#include "test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {
// Runs before any test: the environment every test process expects.
const bool g_env = [] {
    setenv("PJ_BINARY", PJ_TEST_BINARY, 0);
    setenv("PJ_ASSETS", PJ_TEST_ASSETS, 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();
}  // namespace

namespace testing_support {

void Frames(engine::Scene& s, int n, double dt) {
    for (int i = 0; i < n; ++i)
        s.Frame(dt);
}

std::string TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto p = std::filesystem::temp_directory_path() /
             ("pj-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

}  // namespace testing_support
