// Clients that do not play fair: bodies past the limit in any framing, other sites' pages,
// bytes a strict dump refuses, slow senders; and a bounded load test with the dashboard polled.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "raw_http.h"
#include "test_support.h"
#include "tools/games-service/games_service.h"
#include "tools/games-service/store.h"

namespace {

using raw_http::Connection;
using raw_http::Request;

// Sends hand-written HTTP over raw sockets to a service in the same process, so that the tests
// control framing, headers and timing that a normal client would get right by itself. SetUp starts
// the service on a free port and keeps the number in port_, which the requests also need for their
// Host line. Most tests compare two things: the status the client sees through Ask or Connection,
// and the session count that Stored reads directly from the store. The threaded tests join their
// threads before checking totals.
class HostileClients : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        games_service::Config c;
        c.port = 0;
        c.dbPath = testing_support::TempDir("hostile") + "/games.db";
        c.logRequests = false;
        std::string error;
        ASSERT_TRUE(service_.Start(c, error)) << error;
        port_ = service_.port();
    }
    // Opens a new connection for each request, so several threads can call it at once without
    // sharing a socket. A failed connect or send is recorded as a test failure, but the read is
    // still attempted.
    raw_http::Answer Ask(const std::string& request) {
        Connection c(port_);
        EXPECT_TRUE(c.ok() && c.Send(request));
        return c.Read();
    }
    size_t Stored() { return service_.store().SessionBodies().size(); }

    games_service::Service service_;
    int port_ = 0;
};

TEST_F(HostileClients, ABodyOverTheLimitIsRefusedWhateverItsFraming) {
    // 4 MB in 64 KB chunks: never announced as a whole.
    std::string chunked =
        "POST /v6/analytics/session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string piece(64 * 1024, ' ');
    // The first chunk holds the five bytes {"ses and is followed by 64 chunks of 0x10000 = 65536
    // spaces. No header states the total, so the service can find it only by counting what
    // arrives.
    chunked += "5\r\n{\"ses\r\n";
    for (int i = 0; i < 64; ++i)
        chunked += "10000\r\n" + piece + "\r\n";
    chunked += "0\r\n\r\n";
    Connection c(port_);
    ASSERT_TRUE(c.ok());
    c.Send(chunked);  // the service may close before all of it is sent
    EXPECT_EQ(c.Read().status, 413);
    // Declared too large, and a small chunked body that is fine.
    EXPECT_EQ(
        Ask(Request("POST", "/v6/analytics/session", port_, std::string(2u << 20, ' '))).status,
        413);
    EXPECT_EQ(Stored(), 0u);
    const std::string doc = R"({"session":{"key":"c1"}})";
    char size[16];
    // Chunk sizes are written in hexadecimal, hence %zx: this document is 24 bytes long, so its
    // size line reads 18.
    std::snprintf(size, sizeof size, "%zx", doc.size());
    auto ok =
        Ask("POST /v6/analytics/session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + doc + "\r\n0\r\n\r\n");
    EXPECT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(Stored(), 1u);
}

TEST_F(HostileClients, OtherSitesAndOtherHostNamesCannotWrite) {
    const std::string doc = R"({"session":{"key":"x"}})";
    const std::string own = "http://127.0.0.1:" + std::to_string(port_);
    struct Case {
        const char* name;
        std::string headers;
        // A lone "-" removes the Host header altogether.
        std::string host;  // empty: the service's own address
        int status;
    } cases[] = {
        {"cross-site form", "Origin: http://attacker.example\r\nContent-Type: text/plain\r\n", "",
         403},
        {"opaque origin", "Origin: null\r\n", "", 403},
        {"fetch metadata", "Sec-Fetch-Site: cross-site\r\n", "", 403},
        {"rebound name", "", "attacker.example:" + std::to_string(port_), 403},
        {"other port", "", "127.0.0.1:1", 403},
        {"no host", "", "-", 403},
        {"same origin page", "Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n", "", 200},
        {"localhost", "", "localhost:" + std::to_string(port_), 200},
        {"the game (curl)", "User-Agent: curl\r\n", "", 200},
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string req =
            Request("POST", "/v6/analytics/session", port_,
                    R"({"session":{"key":")" + std::string(c.name) + "\"}}", c.headers);
        if (!c.host.empty()) {
            const std::string ownHost = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
            // Relies on Request writing its Host line exactly as ownHost spells it. If the two
            // drift apart, find returns npos and replace throws std::out_of_range.
            req.replace(req.find(ownHost), ownHost.size(),
                        c.host == "-" ? "" : "Host: " + c.host + "\r\n");
        }
        auto a = Ask(req);
        EXPECT_EQ(a.status, c.status) << a.body;
        stored += c.status == 200;
        // Compared after every case, so a request that is refused but stored anyway is reported
        // under its own name.
        EXPECT_EQ(Stored(), static_cast<size_t>(stored));
    }
    (void)doc;
}

TEST_F(HostileClients, BytesAStrictDumpRefusesNeverBreakTheFigures) {
    // Three kinds of invalid UTF-8: bytes that cannot occur at all, a two-byte lead followed by a
    // plain "(", and an encoded surrogate (U+D800). A strict JSON dump throws on them, so they
    // must not reach the figures unchanged.
    for (const char* key : {"%FF%FE", "%C3%28", "%ED%A0%80"})
        EXPECT_EQ(
            Ask(Request(
                    "GET",
                    std::string("/v6/ads/display?game_key=a&device_key=%FF&ads_game_key=") + key,
                    port_))
                .status,
            200);
    for (const char* page : {"/figures.json", "/"}) {
        auto a = Ask(Request("GET", page, port_));
        EXPECT_EQ(a.status, 200) << page << a.body;
    }
    // parse throws on malformed text, so reaching the next line already shows that the figures are
    // valid JSON. All three displays must be counted despite their odd keys.
    auto figures = nlohmann::json::parse(Ask(Request("GET", "/figures.json", port_)).body);
    EXPECT_EQ(figures["promo"]["displays"], 3);
}

TEST_F(HostileClients, ErrorAnswersSayWhatWentWrong) {
    // There is no valid request line here, so this answer comes from the failure to parse the
    // request, while the next one comes from routing.
    auto bad = Ask("GARBAGE\r\n\r\n");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("bad request"), std::string::npos) << bad.body;
    auto missing = Ask(Request("GET", "/nothing", port_));
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("not found"), std::string::npos);
}

// Sixteen clients sending a byte at a time hold their workers; everyone else is still served.
TEST_F(HostileClients, SlowSendersDoNotStarveOtherClients) {
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<Connection>(port_));
        // The request stops inside a header name, and the bytes sent later only lengthen that
        // name, so the header block does not end. This loop runs before any thread starts, because
        // an ASSERT that returned past a joinable std::thread would terminate the process.
        ASSERT_TRUE(slow.back()->Send("POST /v6/analytics/session HTTP/1.1\r\nHo"));
    }
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        while (!stop)
            for (auto& c : slow) {
                c->Send("x");
                // With 16 connections and 5 ms after each byte, every connection gets a byte about
                // every 80 ms: slow, but not silent.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
    });
    std::vector<std::thread> others;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i)
        others.emplace_back([&, i] {
            auto a = Ask(Request("POST", "/v6/analytics/session", port_,
                                 R"({"session":{"key":"fair)" + std::to_string(i) + "\"}}"));
            answered += a.status == 200;
        });
    for (auto& t : others)
        t.join();
    // Set only after the other clients have finished, so they are served while the slow
    // connections are still being fed.
    stop = true;
    drip.join();
    EXPECT_EQ(answered, 8);
    EXPECT_EQ(Stored(), 8u);
}

// An unset or empty variable gives def. Text that is not a number gives 0, as atof does.
double EnvNumber(const char* name, double def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : def;
}

// Bounded and loopback only: posters and a dashboard poller side by side. Every session sent
// is stored once, a resent one not again, and the figures count them all. PJ_LOAD_SECONDS and
// PJ_LOAD_SESSIONS (sessions stored before) scale it up for docs/performance.md.
TEST_F(HostileClients, LoadWithTheDashboardPolledLosesAndDuplicatesNothing) {
    const double seconds = EnvNumber("PJ_LOAD_SECONDS", 1.5);
    const int before = static_cast<int>(EnvNumber("PJ_LOAD_SESSIONS", 2000));
    const int posters = static_cast<int>(EnvNumber("PJ_LOAD_POSTERS", 8));
    // The tail of a document: the loop below puts {"k": and a number in front, which makes each
    // body different.
    const std::string doc =
        R"(,"device_key":"d","session":{"playtime":60000,"fps":55,"games":[{"level":3,"status":"WIN"}],"events":{"rewarded_show":1}}})";
    // Goes directly to the store, without HTTP, so that filling it stays outside the measured
    // time. The keys "pre0", "pre1" and so on cannot clash with the posters' "p0-0".
    for (int i = 0; i < before; ++i)
        ASSERT_TRUE(
            service_.store()
                .AddSession(R"({"k":)" + std::to_string(i) + doc, "pre" + std::to_string(i), 0)
                .ok);

    std::atomic<bool> stop{false};
    std::atomic<int> polls{0}, pollFailures{0};
    std::thread poller([&] {
        while (!stop) {
            auto a = Ask(Request("GET", "/", port_));
            ++polls;
            pollFailures += a.status != 200;
        }
    });
    // Each poster writes only to its own slot, so no lock is needed. The outer vectors get their
    // full size here because growing them while the threads run would move the slots.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(posters));
    std::vector<int> sent(static_cast<size_t>(posters), 0),
        failures(static_cast<size_t>(posters), 0);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (int t = 0; t < posters; ++t)
        threads.emplace_back([&, t] {
            auto c = std::make_unique<Connection>(port_);
            // Counting starts at 0, so i = 9 resends n = 8: poster 0 sends key "p0-8" twice, and
            // the second answer must say it was not stored.
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                // Every tenth is a resend of the one before (a retry after a lost answer).
                const int n = i % 10 == 9 ? i - 1 : i;
                const std::string body = R"({"session":{"key":"p)" + std::to_string(t) + "-" +
                                         std::to_string(n) + R"(","fps":50}})";
                const auto t0 = std::chrono::steady_clock::now();
                raw_http::Answer a;
                if (c->Send(Request("POST", "/v6/analytics/session", port_, body))) a = c->Read();
                latencies[t].push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                if (a.status == 200) {
                    const bool stored = nlohmann::json::parse(a.body)["stored"];
                    // A first send must be stored and a resend must not; either mismatch counts as
                    // a failure. Only first sends add to sent, which makes its sum the number of
                    // new sessions expected in the store.
                    if (stored != (n == i)) ++failures[t];
                    if (n == i) ++sent[t];
                } else {
                    ++failures[t];
                }
                // The connection is reused between posts and replaced when no answer came or the
                // service announced that it will close it.
                if (a.status == 0 || a.head.find("Connection: close") != std::string::npos)
                    c = std::make_unique<Connection>(port_);
            }
        });
    for (auto& t : threads)
        t.join();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The poller is stopped after the posters are done, so the dashboard is rendered throughout
    // the whole load.
    stop = true;
    poller.join();

    std::vector<double> all;
    int total = 0, failed = 0;
    for (int t = 0; t < posters; ++t) {
        all.insert(all.end(), latencies[t].begin(), latencies[t].end());
        total += sent[t];
        failed += failures[t];
    }
    std::sort(all.begin(), all.end());
    // Takes the value at index p * (n - 1), rounded down, from the sorted list: with 200 posts,
    // p99 is index 197 (0.99 * 199 = 197.01).
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[size_t(p * double(all.size() - 1))];
    };
    std::printf(
        "load: %d posters, %d sessions stored before, %.1f s: %zu posts, %.0f posts/s, "
        "p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d dashboard polls\n",
        posters, before, elapsed, all.size(), double(all.size()) / elapsed, pct(0.5) * 1e3,
        pct(0.99) * 1e3, all.empty() ? 0.0 : all.back() * 1e3, polls.load());
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(pollFailures, 0);
    // Without at least one poll, the zero failures above would prove nothing.
    EXPECT_GT(polls, 0);
    // The store's rows and the computed figures are checked separately: a lost or doubled session
    // shows here, a miscounted one below.
    EXPECT_EQ(Stored(), static_cast<size_t>(before + total));
    auto figures = nlohmann::json::parse(Ask(Request("GET", "/figures.json", port_)).body);
    EXPECT_EQ(figures["sessions"], before + total);
}

}  // namespace
