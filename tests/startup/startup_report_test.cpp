// The start-up milestones scripts/startup_bench reads, through the real binary in an
// offscreen window: both lines in order, on the monotonic clock, and the run ends by itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(StartupReport, PrintsTheMilestonesInOrderAndQuitsAtHome) {
    const char* bin = std::getenv("PJ_BINARY");
    ASSERT_TRUE(bin);
    const std::string cmd = std::string(bin) + " --report-startup --assets " +
                            testing_support::AssetsDir() + " --data-dir " +
                            testing_support::TempDir("startup") + " 2>/dev/null";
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

}  // namespace
