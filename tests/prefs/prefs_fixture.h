#pragma once
// Shared set-up for preference store tests: a fresh data folder, captured log lines, and a
// way to run a scenario in a child process (crashes, dropped privileges, file size limits).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace prefs_test {

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::log::SetCapture(true);
        dir_ = testing_support::TempDir("prefs");
    }
    void TearDown() override {
        engine::log::SetCapture(false);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string File() const { return dir_ + "/prefs.db"; }

    /// A fresh folder inside the test's own, for one case of a table; removed with it.
    std::string CaseDir() {
        const std::string d = dir_ + "/case" + std::to_string(cases_++);
        std::filesystem::create_directory(d);
        return d;
    }

    /// Captured lines of one level ("error", "warning", "info") not taken before.
    std::vector<std::string> Logged(std::string_view level) {
        for (std::string& line : engine::log::TakeCaptured())
            unread_.push_back(std::move(line));
        std::vector<std::string> out, rest;
        for (std::string& line : unread_)
            (line.rfind(std::string(level) + ": ", 0) == 0 ? out : rest).push_back(std::move(line));
        unread_.swap(rest);
        return out;
    }

    std::string dir_;
    std::vector<std::string> unread_;
    int cases_ = 0;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

/// Runs `body` in a forked child; the test fails if a check in the child fails or it dies.
inline void InChild(const std::function<void()>& body) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        // _exit: the child must not run the parent's exit work (leak check, test report).
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace prefs_test
