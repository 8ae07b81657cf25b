// Per-frame cost of the web client's Poll, idle and with requests waiting on a silent server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/web/web.h"

namespace {

// A loopback listener that never accepts: connections complete in the kernel backlog and
// every request stays in flight.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 128);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
};

void BM_WebPollIdle(benchmark::State& st) {
    engine::web::Client c;
    for (auto _ : st)
        benchmark::DoNotOptimize(c.Poll());
}
BENCHMARK(BM_WebPollIdle);

void BM_WebPollPending(benchmark::State& st) {
    SilentServer server;
    engine::web::Client c;
    std::vector<engine::web::RequestPtr> held;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/v6/ads/request";
    engine::web::Options o;
    o.timeoutSeconds = 600;
    for (int i = 0; i < st.range(0); ++i)
        held.push_back(c.Get(url, {}, o));
    for (int i = 0; i < 20; ++i)
        c.Poll();  // past connection set-up
    for (auto _ : st)
        benchmark::DoNotOptimize(c.Poll());
    st.counters["pending"] = static_cast<double>(c.PendingCount());
}
BENCHMARK(BM_WebPollPending)->Arg(1)->Arg(10);

}  // namespace
