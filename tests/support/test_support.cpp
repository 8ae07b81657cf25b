/*
 * Gives tests their environment, scratch folders and a clean game state. The environment is set
 * during static initialisation, before any test asks for it; FreshGameData then builds on
 * AssetsDir and TempDir to point the engine's shared asset database and preference store at this
 * test's folders.
 */
#include "test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"

namespace {
// Runs before any test: the environment every test process expects.
const bool g_env = [] {
    // The last argument 0 keeps a value the caller has already set.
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
    // The process id keeps parallel test processes apart, the counter the calls within one:
    // pj-game-4711-0, then pj-game-4711-1.
    auto p = std::filesystem::temp_directory_path() /
             ("pj-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

const std::string& AssetsDir() {
    // Worked out once, so later changes to PJ_ASSETS have no effect.
    static const std::string dir = [] {
        const char* a = std::getenv("PJ_ASSETS");
        return std::string(a && *a ? a : PJ_TEST_ASSETS);
    }();
    return dir;
}

std::string SourceAssetsDir() {
    return PJ_TEST_SOURCE_ASSETS;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    // A bare file name has no parent folder to create.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string FreshGameData(const std::string& tag) {
    engine::AssetDb::Get().SetRoot(AssetsDir());
    std::string dir = TempDir(tag);
    engine::Prefs::Get().Open(dir);
    // Must follow Open, so that it empties this store.
    engine::Prefs::Get().DeleteAll();
    engine::log::SetQuiet(true);
    return dir;
}

}  // namespace testing_support
