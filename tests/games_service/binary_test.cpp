// The games-service binary as the README starts it: one command, a port, a database file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/web/web.h"
#include "test_support.h"

// Runs the built service as a child process and follows it from start to exit: it announces an
// address on stdout, answers a request there, and ends with status 0 on SIGTERM, leaving its
// database file behind. The announced line is the only way the test learns the port, so it has to
// be read before any request is made.
extern char** environ;

namespace {

std::string ServiceBinary() {
    const char* game = std::getenv("PJ_BINARY");
    if (!game) return "";
    return (std::filesystem::path(game).parent_path() / "games-service").string();
}

// Reads the child's stdout until a line ends or `seconds` pass.
std::string ReadLine(int fd, double seconds) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms poll keeps the deadline checked while the child is silent; a bare read would
        // block past it.
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

}  // namespace

TEST(GamesServiceBinary, StartsServesAndStopsOnTerm) {
    const std::string bin = ServiceBinary();
    if (bin.empty() || !std::filesystem::exists(bin)) GTEST_SKIP() << "PJ_BINARY not set";
    const std::string db = testing_support::TempDir("games-service-bin") + "/games.db";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // Port 0 lets the system pick a free port, so the test cannot collide with one already in use.
    std::vector<std::string> args = {bin, "--port", "0", "--db", db, "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end must go, or read would not see end of file if the child
    // died early.
    close(out[1]);

    const std::string line = ReadLine(out[0], 10);
    std::smatch m;
    const bool announced =
        std::regex_search(line, m, std::regex(R"(listening on (http://127\.0\.0\.1:\d+))"));
    EXPECT_TRUE(announced) << line;
    if (announced) {
        engine::web::Client c;
        engine::web::RequestPtr r = c.Get(m[1].str() + "/");
        c.Drain(10);
        EXPECT_EQ(r->status(), 200);
        EXPECT_NE(r->body().find("PopJoust games service"), std::string::npos);
    }

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(db));
    close(out[0]);
}
