// The start-up milestones scripts/startup_bench reads, through the real binary in an
// offscreen window: both lines in order, on the monotonic clock, and the run ends by itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs the game with --report-startup after `env` (variables for its command line) and checks
// the milestones.
void ExpectMilestones(const std::string& env, const std::string& dataDir) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_TRUE(bin);
    const std::string cmd = env + std::string(bin) + " --report-startup --assets " +
                            testing_support::AssetsDir() + " --data-dir " + dataDir +
                            " 2>/dev/null";
    const long long before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 256> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p))
        out += buf.data();
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;

    std::map<std::string, long long> at;
    std::vector<std::string> order;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, name;
        long long ns = 0;
        if (!(fields >> word >> name >> ns) || word != "startup") continue;
        at[name] = ns;
        order.push_back(name);
    }
    ASSERT_EQ(order, (std::vector<std::string>{"first_frame", "first_scene_frame", "interactive"}))
        << out;
    // The same clock as the caller's: after the launch, in order.
    EXPECT_GT(at["first_frame"], before);
    EXPECT_LE(at["first_frame"], at["first_scene_frame"]);
    EXPECT_LE(at["first_scene_frame"], at["interactive"]);
}

TEST(StartupReport, PrintsTheMilestonesInOrderAndQuitsAtHome) {
    ExpectMilestones("", testing_support::TempDir("startup"));
}

TEST(StartupReport, AFirstStartWarmsAnEmptyShaderCacheAndStillReachesHome) {
    // The first start after installing: the game's own start path fills the cache beside the
    // window and records it, so the next start does not do it again.
    const std::string cache = testing_support::TempDir("startup-cache");
    ExpectMilestones("MESA_SHADER_CACHE_DIR=" + cache + " ",
                     testing_support::TempDir("startup-first"));
    std::string stamp;
    std::ifstream(std::filesystem::path(cache) / "mesa_shader_cache" / "popjoust_warmup") >> stamp;
    EXPECT_FALSE(stamp.empty()) << "the warm-up ran and recorded itself in " << cache;
}

}  // namespace
