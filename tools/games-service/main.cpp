// games-service: the local games service for development and tests.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/games-service/games_service.h"

namespace {

const char* kUsage =
    "usage: games-service [options]\n"
    "  --port N        TCP port (default 8787; 0 picks a free one)\n"
    "  --db FILE       SQLite database (default games.db)\n"
    "  --host ADDR     address to listen on (default 127.0.0.1)\n"
    "  --promo FILE    promoted games, a JSON array (default: built-in catalogue)\n"
    "  --quiet         no per-request log lines\n"
    "  --help          this text\n";

// The whole string must be a number: "80x", " 80", "+80" and "" are all refused. out may already
// have been written when the result is false, as with "80x", so it is only meaningful on success.
bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Exits with 0 after --help or a normal stop, 1 when the service cannot start and 2 for a bad
// option.
int main(int argc, char** argv) {
    games_service::Config config;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument, whatever it looks like, and moves i past it so that the loop
        // does not read it as an option. a stays bound to the option itself, which is therefore
        // what the error message names.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // The empty branches do their work inside the conditions. A missing value, or a port that
        // is not a number from 0 to 65535, makes the condition false and falls through to the
        // error.
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--quiet") {
            config.logRequests = false;
        } else if (a == "--port" && value(v) && ParseInt(v, config.port) && config.port >= 0 &&
                   config.port <= 65535) {
        } else if (a == "--db" && value(config.dbPath)) {
        } else if (a == "--host" && value(config.host)) {
        } else if (a == "--promo" && value(config.promoPath)) {
        } else {
            std::fprintf(stderr, "games-service: bad option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // Signals are taken by sigwait below, so every thread must have them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before Start, because a new thread inherits the signal mask of the thread that
    // creates it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    games_service::Service service;
    std::string error;
    if (!service.Start(config, error)) {
        std::fprintf(stderr, "games-service: %s\n", error.c_str());
        return 1;
    }
    if (config.host != "127.0.0.1" && config.host != "localhost" && config.host != "::1")
        std::fprintf(stderr, "games-service: warning: listening on %s, beyond this machine\n",
                     config.host.c_str());
    // BaseUrl is asked after Start, so with --port 0 the line shows the port that was really
    // bound.
    std::printf("games-service: listening on %s (dashboard /, games API base %s/v, database %s)\n",
                service.BaseUrl().c_str(), service.BaseUrl().c_str(), config.dbPath.c_str());
    // Output to a pipe or file is buffered in full, and a script waiting for this line would
    // otherwise not see it while the service runs.
    std::fflush(stdout);

    int sig = 0;
    // Sleeps until one of the two signals arrives. Execution then goes on in ordinary code rather
    // than in a signal handler, so Stop may join threads.
    sigwait(&stopSignals, &sig);
    service.Stop();
    std::printf("games-service: stopped\n");
    return 0;
}
