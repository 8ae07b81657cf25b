/*
 * Starts the game as a child process, collects both its output streams through pipes and reports
 * how it ended. RunGame forks, then loops on poll until both pipes close, handing complete stdout
 * lines to the caller's callback and killing the child on request or at the deadline; only then
 * does it reap the child and fill in the exit status and peak memory. The small helpers build
 * arguments, read the environment and search the captured text.
 */
#include "game_process.h"
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace reliability {
namespace {
// A steady clock keeps deadlines right even if the system time is changed during a run.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string Binary() {
    const char* b = std::getenv("PJ_BINARY");
    return b ? b : "";
}

std::string Assets() {
    return testing_support::AssetsDir();
}

std::vector<std::string> HeadlessArgs(const std::string& dataDir, std::vector<std::string> more) {
    std::vector<std::string> a = {"--headless", "--assets", Assets(), "--data-dir", dataDir};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

int EnvInt(const char* name, int def) {
    const char* v = std::getenv(name);
    if (!v || !*v) return def;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    // Trailing text, zero and negative numbers all fall back to def: "10" gives 10, but "10x" and
    // "0" do not count.
    return *end == '\0' && n > 0 ? static_cast<int>(n) : def;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" appears
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

std::pair<long, long> ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    long rss = 0, hwm = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
    return {rss, hwm};
}

GameResult RunGame(const GameRun& run) {
    GameResult r;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of the game; the copies dup2 makes on stdout and
    // stderr lack the flag and survive execv.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return r;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    std::vector<std::string> argv = {Binary()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    // These pointers refer into the strings of argv, which must stay unchanged until execv has
    // used them.
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        // A test killed by its time-out takes the game down with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        for (const auto& [k, v] : run.env)
            setenv(k.c_str(), v.c_str(), 1);
        if (run.fileSizeLimitBytes >= 0) {
            // A write past the limit then fails with EFBIG instead of raising SIGXFSZ.
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{static_cast<rlim_t>(run.fileSizeLimitBytes),
                       static_cast<rlim_t>(run.fileSizeLimitBytes)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execv(cargv[0], cargv.data());
        // Reached only when execv fails. _exit stops the child from running on as a second copy of
        // the test, and the caller sees exit code 127.
        _exit(127);
    }
    // The parent must drop its write ends, or the pipes would never report end of file and the
    // loop below could not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }

    bool killed = false;
    double killedAt = 0;
    auto kill9 = [&] {
        if (!killed) kill(pid, SIGKILL);
        if (!killed) killedAt = Now();
        killed = true;
    };
    // A kill at 40 s with a 300 s time-out is planned, so timedOut stays false; a kill set for 400
    // s never comes due, and the time-out at 300 s counts as a hang.
    const bool planned = run.killAfterSeconds >= 0 && run.killAfterSeconds < run.timeoutSeconds;
    const double deadline = planned ? run.killAfterSeconds : run.timeoutSeconds;
    std::string partial;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const double left = start + deadline - Now();
        if (left <= 0 && !killed) {
            r.timedOut = !planned;
            kill9();
        }
        // Something else holding the pipes open must not keep the test waiting.
        if (killed && Now() - killedAt > 10) break;
        // Before the kill, poll sleeps until the deadline, 250 ms when 0.25 s are left; after it,
        // one-second waits let the ten-second check above run.
        int n = poll(fds, 2, killed ? 1000 : static_cast<int>(std::max(1.0, left * 1000.0)));
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a closed stream stays in the array without
                // being reported again.
                fds[i].fd = -1;
                --open;
                continue;
            }
            if (i == 1) {
                r.err.append(buf, static_cast<size_t>(got));
                continue;
            }
            r.out.append(buf, static_cast<size_t>(got));
            partial.append(buf, static_cast<size_t>(got));
            // Reads can split a line anywhere: "lev" followed by "el=1\nx" delivers "level=1" and
            // keeps "x" for later. A last line without a newline reaches r.out but not the
            // callback.
            for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
                std::string line = partial.substr(0, nl);
                partial.erase(0, nl + 1);
                // Once killed, output still in the pipe is collected, but the callback no longer
                // sees it.
                if (run.onLine && !killed && !run.onLine(line, pid)) kill9();
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    rusage use{};
    // wait4 reaps the child and returns its own resource usage, so peakRssKb is not mixed with
    // that of earlier children.
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    r.seconds = Now() - start;
    r.peakRssKb = use.ru_maxrss;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

}  // namespace reliability
