// The web client against a real HTTP server on a loopback port, run in this process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/log/log.h"
#include "platform/web/curl_library.h"
#include "platform/web/web.h"
#include "test_support.h"

using engine::web::Client;
using engine::web::CurlLibrary;
using engine::web::Header;
using engine::web::Options;
using engine::web::RequestPtr;
using engine::web::State;

namespace {

// A gate a handler waits on, so a test decides when the answer leaves.
class Gate {
  public:
    // The gate has no way to close again, so a handler that arrives after this call passes
    // straight through.
    void Open() {
        std::lock_guard<std::mutex> l(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Returns false if the time runs out with the gate still closed. The predicate covers spurious
    // wake-ups and an Open() that came before the wait.
    bool WaitOpen(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, most, [&] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// What /echo last received. The server's thread writes it and the test's thread reads it, so both
// take m first. The strings are overwritten by the next request, while hits adds up over the whole
// test.
struct Seen {
    std::mutex m;
    std::string method, path, body, contentType, custom;
    int hits = 0;
};

// The server answers on its own thread, while the client moves forward on the test's thread as it
// is polled. A fresh fixture per test gives each its own port, gate and record.
class WebClientTest : public ::testing::Test {
  protected:
    // Handlers are registered before the server listens, and SetUp returns after the accept loop
    // is running, so a test can send at once.
    void SetUp() override {
        engine::log::SetQuiet(true);
        svr_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        svr_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The record is complete before the handler returns, so a test that has seen the
                // answer also finds the record filled in.
                std::lock_guard<std::mutex> l(seen_.m);
                seen_.method = req.method;
                seen_.path = req.path;
                seen_.body = req.body;
                seen_.contentType = req.get_header_value("Content-Type");
                seen_.custom = req.get_header_value("X-Pj-Test");
                ++seen_.hits;
            }
            res.set_content("{\"ok\":true}", "application/json");
        });
        svr_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A client that followed the redirect would end with status 200 and the text of
            // /hello, which makes following it visible.
            if (res.status == 302) res.set_header("Location", "/hello");
            // HTTP allows no body with 204.
            if (res.status != 204) res.set_content("status body", "text/plain");
        });
        svr_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The result is ignored: after 5 s the answer leaves even with the gate closed, so a
            // failing test cannot hold the server for good. Tests that need this request pending
            // must finish within that time.
            gate_.WaitOpen(std::chrono::seconds(5));
            res.set_content("late", "text/plain");
        });
        svr_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 1048577 bytes, one more than the client's default limit, with the length announced
            // in the header.
            res.set_content(std::string((1u << 20) + 1, 'x'), "text/plain");
        });
        svr_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // With chunked encoding the client cannot refuse by the announced length and has to
            // count the bytes as they come in. A failed write means the client has gone, and
            // returning false ends the response.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, 'y');
                for (int i = 0; i < 40; ++i)  // 2.5 MB with no length announced
                    if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        // Binding is separate from listening so that the port number is known before the server
        // thread starts.
        port_ = svr_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { svr_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs.
        while (!svr_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Opened first, or a handler still waiting in /slow would delay the shutdown by up to its
        // 5 s. The join comes last because the listening call returns once the server has been
        // stopped.
        gate_.Open();
        svr_.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Polls until the request leaves Pending; bounded so a fault fails instead of hanging.
    static void PollUntilDone(Client& c, const RequestPtr& r, double seconds = 10) {
        // Running out of time is not reported here. The request is simply still pending, and the
        // caller's check of its state fails.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (r->pending() && std::chrono::steady_clock::now() < end) {
            // Polling is what delivers the result to the handle. The short sleep keeps the loop
            // from spinning while the server thread works.
            c.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    httplib::Server svr_;
    std::thread thread_;
    int port_ = 0;
    Gate gate_;
    Seen seen_;
};

// A loopback port with nobody listening.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname then tells which one it was.
    // Closing the socket leaves that port without a listener.
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST_F(WebClientTest, GetDeliversStatusAndBody) {
    Client c;
    RequestPtr r = c.Get(Url("/hello"));
    // No poll has run yet, so the request must still be pending, however quickly the server
    // answers.
    EXPECT_TRUE(r->pending());
    PollUntilDone(c, r);
    EXPECT_EQ(r->state(), State::Done);
    EXPECT_EQ(r->status(), 200);
    EXPECT_EQ(r->body(), "hello there");
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(c.PendingCount(), 0u);
}

TEST_F(WebClientTest, PostSendsBodyAndHeadersUnchanged) {
    Client c;
    // Bytes a careless client would mangle: NUL, UTF-8, CR LF, and more than curl's 1 KB
    // "Expect: 100-continue" threshold.
    std::string body = std::string("{\"name\":\"\xC3\xA9t\xC3\xA9\",\"nul\":\"") + '\0' + "\"}\r\n";
    body += std::string(4000, 'z');
    RequestPtr r = c.Post(Url("/echo"), body,
                          {{"Content-Type", "application/json"}, {"X-Pj-Test", "value 1"}});
    PollUntilDone(c, r);
    ASSERT_EQ(r->state(), State::Done) << r->error();
    EXPECT_EQ(r->body(), "{\"ok\":true}");
    std::lock_guard<std::mutex> l(seen_.m);
    EXPECT_EQ(seen_.method, "POST");
    // Comparing std::string objects checks the full length, including the bytes after the embedded
    // NUL.
    EXPECT_EQ(seen_.body, body);
    EXPECT_EQ(seen_.contentType, "application/json");
    EXPECT_EQ(seen_.custom, "value 1");
}

TEST_F(WebClientTest, StatusCodesSplitIntoDoneAndFailed) {
    struct Case {
        int status;
        State state;
    };
    // Codes in the 200s and 300s end as Done, those in the 400s and 500s as Failed. One client
    // serves all the cases in turn, so a failed request must not spoil the next.
    const Case cases[] = {{200, State::Done},   {204, State::Done},   {302, State::Done},
                          {400, State::Failed}, {404, State::Failed}, {500, State::Failed}};
    Client c;
    for (const Case& k : cases) {
        RequestPtr r = c.Get(Url("/status/" + std::to_string(k.status)));
        PollUntilDone(c, r);
        EXPECT_EQ(r->state(), k.state) << k.status << " " << r->error();
        EXPECT_EQ(r->status(), k.status);  // a redirect is reported, not followed
        if (k.state == State::Failed) {
            EXPECT_EQ(r->error(), "HTTP " + std::to_string(k.status));
            EXPECT_EQ(r->body(), "status body");  // kept for diagnostics
        }
    }
}

TEST_F(WebClientTest, TimeOutFailsWithoutStatus) {
    Client c;
    Options o;
    // Far shorter than the 5 s the handler waits, so the client's limit is what ends the request.
    // No answer line has arrived by then, hence status 0.
    o.timeoutSeconds = 0.2;
    RequestPtr r = c.Get(Url("/slow"), {}, o);
    PollUntilDone(c, r);
    EXPECT_EQ(r->state(), State::Failed);
    EXPECT_EQ(r->status(), 0);
    EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
}

TEST_F(WebClientTest, ServerDownFails) {
    Client c;
    RequestPtr r = c.Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/hello");
    PollUntilDone(c, r);
    EXPECT_EQ(r->state(), State::Failed);
    EXPECT_EQ(r->status(), 0);
    EXPECT_FALSE(r->error().empty());
}

TEST_F(WebClientTest, OversizedAnswersAreCutAndFail) {
    Client c;
    // The first answer announces its length and the second does not, so both ways of noticing the
    // limit are covered. Neither may leave a partial body behind.
    for (const char* path : {"/big", "/big-chunked"}) {
        RequestPtr r = c.Get(Url(path));
        PollUntilDone(c, r);
        EXPECT_EQ(r->state(), State::Failed) << path;
        EXPECT_TRUE(r->body().empty()) << path;
        EXPECT_NE(r->error().find("response larger than 1048576 bytes"), std::string::npos)
            << path << ": " << r->error();
    }
    // A smaller cap applies per request.
    Options o;
    // "hello there" is 11 bytes, so a page that passes under the default limit now fails.
    o.maxResponseBytes = 5;
    RequestPtr r = c.Get(Url("/hello"), {}, o);
    PollUntilDone(c, r);
    EXPECT_EQ(r->state(), State::Failed);
}

TEST_F(WebClientTest, RejectedBeforeSendingAnything) {
    struct Case {
        std::string url;
        std::vector<Header> headers;
    };
    // An empty URL, two schemes other than HTTP, and text that is no URL. Then two bad headers: a
    // line break in the value, which would begin another header, and a colon inside the name.
    const Case cases[] = {
        {"", {}},
        {"file:///etc/hostname", {}},
        {"ftp://127.0.0.1:1/x", {}},
        {"not a url at all", {}},
        {Url("/echo"), {{"X-Pj-Test", "a\r\nX-Injected: 1"}}},
        {Url("/echo"), {{"Bad:Name", "v"}}},
    };
    Client c;
    for (const Case& k : cases) {
        RequestPtr r = c.Post(k.url, "x", k.headers);
        // Returns immediately if the request has already failed, so it does not matter whether the
        // refusal comes from Post or from a later poll.
        PollUntilDone(c, r);
        EXPECT_EQ(r->state(), State::Failed) << k.url;
        EXPECT_FALSE(r->error().empty()) << k.url;
    }
    std::lock_guard<std::mutex> l(seen_.m);
    // The two header cases do name the running server, so this count shows that they were stopped
    // before anything left.
    EXPECT_EQ(seen_.hits, 0);
}

TEST_F(WebClientTest, PollReturnsWhileTheAnswerIsOutstanding) {
    Client c;
    RequestPtr r = c.Get(Url("/slow"));
    // A poll that waited for the network would come back with the request finished.
    for (int i = 0; i < 50; ++i) {
        // Fifty polls with 2 ms sleeps take about 0.1 s, well within the handler's 5 s wait. None
        // of them may report a finished request.
        EXPECT_EQ(c.Poll(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(r->pending());
    gate_.Open();
    PollUntilDone(c, r);
    EXPECT_EQ(r->body(), "late");
}

TEST_F(WebClientTest, CancelEndsTheRequestForGood) {
    Client c;
    RequestPtr slow = c.Get(Url("/slow"));
    RequestPtr other = c.Get(Url("/hello"));
    c.Poll();
    // Cancelling takes effect at once, with no further poll needed before the state and the error
    // are set.
    c.Cancel(slow);
    EXPECT_EQ(slow->state(), State::Failed);
    EXPECT_EQ(slow->error(), "cancelled");
    // Lets the late answer leave while the client is still being polled for the other request. It
    // must not overwrite the cancelled result.
    gate_.Open();
    PollUntilDone(c, other);
    EXPECT_EQ(other->state(), State::Done);
    EXPECT_EQ(slow->error(), "cancelled");
    EXPECT_EQ(c.PendingCount(), 0u);
}

TEST_F(WebClientTest, DroppedHandleStillSends) {
    Client c;
    // The returned handle is discarded, so the client itself has to keep the request alive until
    // it is sent.
    c.Post(Url("/echo"), "fire and forget");
    c.Drain(10);
    EXPECT_EQ(c.PendingCount(), 0u);
    std::lock_guard<std::mutex> l(seen_.m);
    EXPECT_EQ(seen_.body, "fire and forget");
}

TEST_F(WebClientTest, DrainGivesUpAtItsDeadline) {
    Client c;
    RequestPtr r = c.Get(Url("/slow"));
    // Reaching the deadline leaves the request pending and not failed, so a second call can still
    // complete it.
    c.Drain(0.2);
    EXPECT_TRUE(r->pending());
    gate_.Open();
    c.Drain(10);
    EXPECT_EQ(r->state(), State::Done);
}

TEST_F(WebClientTest, DestroyedClientFailsWhatIsPending) {
    // Declared outside the block so that the handle outlives the client and can show what the
    // client's destructor did to it.
    RequestPtr r;
    {
        Client c;
        r = c.Get(Url("/slow"));
        c.Poll();
    }
    EXPECT_EQ(r->state(), State::Failed);
}

TEST_F(WebClientTest, SceneClientIsPolledByTheFrames) {
    engine::Scene s;
    RequestPtr r = engine::web::SceneClient(s).Get(Url("/hello"));
    // Nothing here calls Poll: the scene's frames must do it. The loop is bounded at 2000 frames
    // with a 1 ms sleep in each.
    for (int i = 0; i < 2000 && r->pending(); ++i) {
        s.Frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r->state(), State::Done);
    EXPECT_EQ(r->body(), "hello there");
}

TEST_F(WebClientTest, RequestsMadeWhileLibcurlLoadsGoOutOnceItIs) {
    // A library object of its own, so that loading starts fresh here. It is declared before the
    // client, and therefore destroyed after it.
    CurlLibrary lib("libcurl.so.4");
    Client c(lib);
    RequestPtr get = c.Get(Url("/hello"));
    RequestPtr post = c.Post(Url("/echo"), "sent late");
    RequestPtr dropped = c.Get(Url("/slow"));
    EXPECT_TRUE(get->pending());
    EXPECT_TRUE(post->pending());
    // Cancelled before the first poll of this client, so the queue of waiting requests has to
    // honour a cancel too.
    c.Cancel(dropped);
    EXPECT_EQ(dropped->error(), "cancelled");
    PollUntilDone(c, get);
    PollUntilDone(c, post);
    EXPECT_EQ(lib.state(), CurlLibrary::State::Ready);
    EXPECT_EQ(get->body(), "hello there");
    EXPECT_EQ(post->state(), State::Done) << post->error();
    std::lock_guard<std::mutex> l(seen_.m);
    EXPECT_EQ(seen_.body, "sent late");
    // The post waited for the library and must still go out exactly once.
    EXPECT_EQ(seen_.hits, 1);
}

TEST_F(WebClientTest, WithoutLibcurlEveryRequestFailsWithTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    // The first file does not exist. The second is the C math library, which loads but lacks
    // curl's functions, so the failure comes at the symbol lookup instead.
    const Case cases[] = {
        {"libpj-no-such-curl.so.4", "cannot load libpj-no-such-curl.so.4: "},
        {"libm.so.6", "cannot load libm.so.6: it has no curl_global_init"},
    };
    for (const Case& k : cases) {
        // Capturing starts before the library object exists, so a message logged at any point of
        // the loading is caught.
        engine::log::SetCapture(true);
        CurlLibrary lib(k.file);
        Client c(lib);
        RequestPtr first = c.Post(Url("/echo"), "never sent");
        c.Drain(10);
        EXPECT_EQ(lib.state(), CurlLibrary::State::Failed) << k.file;
        EXPECT_EQ(first->state(), State::Failed) << k.file;
        // A search and not an equality, because the system's own explanation may follow the
        // reason. The next check requires the prefix at position 0.
        EXPECT_NE(first->error().find(k.reason), std::string::npos) << first->error();
        EXPECT_EQ(first->error().rfind("web client unavailable: ", 0), 0u) << first->error();
        // Later requests fail at once, for the same reason.
        RequestPtr later = c.Get(Url("/hello"));
        EXPECT_EQ(later->state(), State::Failed) << k.file;
        EXPECT_EQ(later->error(), first->error());
        EXPECT_EQ(c.PendingCount(), 0u);
        // Both the reason and its consequence must stand in the same log line.
        bool logged = false;
        for (const std::string& line : engine::log::TakeCaptured())
            logged = logged || (line.find(k.reason) != std::string::npos &&
                                line.find("every web request fails") != std::string::npos);
        EXPECT_TRUE(logged) << k.file;
        engine::log::SetCapture(false);
    }
    std::lock_guard<std::mutex> l(seen_.m);
    EXPECT_EQ(seen_.hits, 0);
}

TEST(WebReachability, OverrideWinsUntilCleared) {
    // The real state depends on the machine, so the override is set to its opposite. That way the
    // change shows with or without a network.
    const bool real = engine::web::IsReachable();
    engine::web::SetReachableOverride(!real);
    EXPECT_EQ(engine::web::IsReachable(), !real);
    // An empty optional removes the override, which would otherwise stay in force for later tests
    // in the process.
    engine::web::SetReachableOverride(std::nullopt);
    EXPECT_EQ(engine::web::IsReachable(), real);
}

TEST(WebTls, UntrustedCertificateIsRefused) {
    // A self-signed certificate for 127.0.0.1: a client that skipped verification would
    // get the answer.
    const std::string dir = testing_support::TempDir("web-tls");
    // The certificate names the address in its subjectAltName, so the host matches and the missing
    // trust in its issuer is what must cause the refusal.
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        dir + "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
    httplib::SSLServer svr((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
    ASSERT_TRUE(svr.is_valid());
    svr.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    const int port = svr.bind_to_any_port("127.0.0.1");
    // From here to the join the checks are EXPECT, which carry on after a failure. An ASSERT would
    // return early and destroy a joinable thread, which ends the process.
    std::thread t([&] { svr.listen_after_bind(); });
    while (!svr.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Client c;
    RequestPtr r = c.Get("https://127.0.0.1:" + std::to_string(port) + "/secret");
    c.Drain(10);
    EXPECT_EQ(r->state(), State::Failed);
    EXPECT_TRUE(r->body().empty());
    // The error must speak of the certificate, so that a plain connection failure does not pass
    // for a refusal.
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    svr.stop();
    t.join();
}
