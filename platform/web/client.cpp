// libcurl multi backend of the web client. Implements: GET, POST, headers, time-outs, a
// response size cap, cancellation, non-blocking Poll and a shutdown Drain. libcurl itself is
// loaded on a thread of its own when the first request goes out (CurlLibrary); requests made
// meanwhile wait, pending, and go out with the first Poll after it is there.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/web/curl_api_internal.h"
#include "platform/web/curl_library.h"
#include "platform/web/web.h"

namespace engine::web {

namespace {

// Zero, negative, NaN and infinite values take the fallback. The floor of 1 ms matters because
// libcurl reads 0 as "use the default", which for the whole transfer means no limit: 0.0004 s
// becomes 1, not 0.
long ToMillis(double seconds, double fallback) {
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = fallback;
    return std::max(1L, static_cast<long>(seconds * 1000.0));
}

// A header line with CR or LF would let a value smuggle extra headers or a second request.
bool SafeHeaderPart(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
}

// The casts are needed because tolower is undefined for negative char values.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The libcurl side of one request. libcurl holds the address of this object and of its errbuf, so
// it lives behind a unique_ptr and only the pointer moves between lists.
struct Transfer {
    const CurlApi* curl = nullptr;  // set once the transfer is handed to libcurl
    CURL* easy = nullptr;
    RequestPtr request;
    std::string* body = nullptr;  // the request's body, filled as data arrives
    curl_slist* headers = nullptr;
    size_t cap = 0;
    bool tooBig = false;
    char errbuf[CURL_ERROR_SIZE] = {};
    // What the request sends, kept until libcurl is there to take it.
    std::string sendBody;
    std::vector<Header> sendHeaders;
    Options options;

    // A transfer that was never launched has neither headers nor easy, so the null curl is not
    // touched. One that was added to the multi handle must be detached first, which Take does.
    ~Transfer() {
        if (headers) curl->slist_free_all(headers);
        if (easy) curl->easy_cleanup(easy);
    }
};

// Either multi is set, or unavailable holds a reason, or neither while the library is still
// loading. Requests gather in waiting only in that third state.
struct Client::Impl {
    explicit Impl(CurlLibrary& library) : library(library) {}
    CurlLibrary& library;
    const CurlApi* curl = nullptr;  // once the library is loaded
    CURLM* multi = nullptr;
    std::string unavailable;                           // why no request can go out
    std::vector<std::unique_ptr<Transfer>> waiting;    // made before the library was there
    std::vector<std::unique_ptr<Transfer>> transfers;  // handed to libcurl

    // Detaches a transfer from the multi handle and forgets it.
    std::unique_ptr<Transfer> Take(CURL* easy) {
        auto it = std::find_if(transfers.begin(), transfers.end(),
                               [&](const auto& t) { return t->easy == easy; });
        if (it == transfers.end()) return nullptr;
        std::unique_ptr<Transfer> t = std::move(*it);
        transfers.erase(it);
        // Detached before the caller drops the transfer, whose destructor cleans up the easy
        // handle.
        curl->multi_remove_handle(multi, easy);
        return t;
    }
};

// Leaves the body alone: callers that must not hand out a partial one clear it themselves.
void Client::Finish(Request& r, State state, int status, std::string error) {
    r.state_ = state;
    r.status_ = status;
    r.error_ = std::move(error);
}

Client::Client() : Client(CurlLibrary::Shared()) {}

Client::Client(CurlLibrary& library) : impl_(std::make_unique<Impl>(library)) {}

Client::~Client() {
    // Handles have to leave the multi handle and be freed before it is cleaned up.
    CancelAll();
    if (impl_->multi) impl_->curl->multi_cleanup(impl_->multi);
}

RequestPtr Client::Get(std::string url, std::vector<Header> headers, Options options) {
    return Start(Method::Get, std::move(url), {}, std::move(headers), options);
}

RequestPtr Client::Post(std::string url, std::string body, std::vector<Header> headers,
                        Options options) {
    return Start(Method::Post, std::move(url), std::move(body), std::move(headers), options);
}

namespace {

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    // With a cap of 10 and 8 bytes held, a chunk of 4 is refused whole, while a chunk of 2 still
    // fits. The flag lets Poll tell this from other write errors.
    if (t->body->size() + len > t->cap) {
        t->tooBig = true;
        return 0;  // curl stops the transfer with a write error
    }
    t->body->append(data, len);
    return len;
}

}  // namespace

// Failures come back as a request already in the Failed state, never as null. URL and headers are
// checked first, so a malformed request does not set off the library load.
RequestPtr Client::Start(Method method, std::string url, std::string body,
                         std::vector<Header> headers, const Options& options) {
    RequestPtr r(new Request(method, std::move(url)));
    if (r->url().empty()) {
        Finish(*r, State::Failed, 0, "empty URL");
        return r;
    }
    for (const Header& h : headers) {
        if (h.name.empty() || !SafeHeaderPart(h.name) || !SafeHeaderPart(h.value) ||
            h.name.find(':') != std::string::npos) {
            Finish(*r, State::Failed, 0, "invalid header '" + h.name + "'");
            return r;
        }
    }
    // Begin acts only on the first call. Connect then launches requests made earlier, so they go
    // out ahead of this one, or finds out that libcurl cannot be used.
    impl_->library.Begin();
    Connect();
    if (!impl_->unavailable.empty()) {
        Finish(*r, State::Failed, 0, impl_->unavailable);
        return r;
    }
    auto t = std::make_unique<Transfer>();
    t->request = r;
    // Points into the request, which t->request keeps alive as long as the transfer exists.
    t->body = &BodyOf(*r);
    t->cap = options.maxResponseBytes;
    t->sendBody = std::move(body);
    t->sendHeaders = std::move(headers);
    t->options = options;
    if (impl_->multi)
        Launch(std::move(t));
    else
        impl_->waiting.push_back(std::move(t));
    return r;
}

// Settles once whether libcurl can be used, then launches or fails everything that waited; later
// calls return 0 at once. Returns how many waiting requests it failed because libcurl is
// unavailable.
int Client::Connect() {
    Impl& im = *impl_;
    if (im.multi || !im.unavailable.empty()) return 0;
    switch (im.library.state()) {
        case CurlLibrary::State::Idle:
        case CurlLibrary::State::Loading:
            return 0;
        case CurlLibrary::State::Ready:
            im.curl = im.library.api();
            im.multi = im.curl->multi_init();
            if (!im.multi) {
                im.unavailable = "web client unavailable: curl_multi_init failed";
                log::Error("web: curl_multi_init failed; every request fails");
            }
            break;
        case CurlLibrary::State::Failed:
            im.unavailable = "web client unavailable: " + im.library.error();
            break;
    }
    // Emptied before the loop, so a transfer is never in both lists while Launch adds to the
    // other.
    std::vector<std::unique_ptr<Transfer>> waiting = std::move(im.waiting);
    im.waiting.clear();
    int finished = 0;
    for (std::unique_ptr<Transfer>& t : waiting) {
        if (im.multi) {
            Launch(std::move(t));
        } else {
            Finish(*t->request, State::Failed, 0, im.unavailable);
            ++finished;
        }
    }
    return finished;
}

// Takes ownership. On an early return the transfer is destroyed with its handle and headers, and
// the caller's request carries the error.
void Client::Launch(std::unique_ptr<Transfer> t) {
    const CurlApi& c = *impl_->curl;
    Request& r = *t->request;
    t->curl = &c;
    t->easy = c.easy_init();
    if (!t->easy) {
        Finish(r, State::Failed, 0, "curl_easy_init failed");
        return;
    }
    const Options& options = t->options;
    CURL* e = t->easy;
    c.easy_setopt(e, CURLOPT_URL, r.url().c_str());
    c.easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
    c.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    c.easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Keeps libcurl from using signals for its time-outs, which does not work in a program with
    // several threads.
    c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const long total = ToMillis(options.timeoutSeconds, Options{}.timeoutSeconds);
    c.easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
    // Connecting is part of the total, so it gets no more than that: 5 s in total and 10 s to
    // connect gives 5000 ms for both.
    c.easy_setopt(
        e, CURLOPT_CONNECTTIMEOUT_MS,
        std::min(total, ToMillis(options.connectTimeoutSeconds, Options{}.connectTimeoutSeconds)));
    // Stops a response whose announced size is over the cap; OnData counts the bytes of those that
    // announce none.
    c.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is thus the final answer: a 301 ends as Done with status 301, and following it is
    // up to the caller.
    c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    const std::string agent = "PopJoust/" + device::AppVersion();
    c.easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());  // copied by curl

    // A caller's own Expect header, in any letter case, is left as given.
    bool hasExpect = false;
    for (const Header& h : t->sendHeaders) {
        std::string line = h.name + ": " + h.value;
        hasExpect = hasExpect || SameNameIgnoringCase(h.name, "Expect");
        t->headers = c.slist_append(t->headers, line.c_str());
    }
    // curl otherwise waits up to a second for "100 Continue" before sending a larger body.
    if (r.method() == Method::Post && !hasExpect)
        t->headers = c.slist_append(t->headers, "Expect:");
    // libcurl keeps this pointer without copying the list, so the transfer owns the list until it
    // is destroyed.
    if (t->headers) c.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (r.method() == Method::Post) {
        c.easy_setopt(e, CURLOPT_POST, 1L);
        // The size must be set before the copy: without it libcurl would measure the body as a C
        // string and cut it at the first zero byte.
        c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->sendBody.size()));
        c.easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t->sendBody.data());
    } else {
        c.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // libcurl has its own copies by now, so the memory need not be held for the whole transfer.
    t->sendBody = std::string();
    t->sendHeaders = {};

    CURLMcode mc = c.multi_add_handle(impl_->multi, e);
    if (mc != CURLM_OK) {
        Finish(r, State::Failed, 0, c.multi_strerror(mc));
        return;
    }
    impl_->transfers.push_back(std::move(t));
}

void Client::Cancel(const RequestPtr& request) {
    // A finished request keeps its result. One that belongs to another client is found in neither
    // list and stays as it is.
    if (!request || !request->pending()) return;
    Impl& im = *impl_;
    auto waiting = std::find_if(im.waiting.begin(), im.waiting.end(),
                                [&](const auto& t) { return t->request == request; });
    std::unique_ptr<Transfer> taken;
    if (waiting != im.waiting.end()) {
        taken = std::move(*waiting);
        im.waiting.erase(waiting);
    }
    auto sent = std::find_if(im.transfers.begin(), im.transfers.end(),
                             [&](const auto& t) { return t->request == request; });
    if (!taken && sent != im.transfers.end()) taken = im.Take((*sent)->easy);
    if (!taken) return;
    BodyOf(*request).clear();
    Finish(*request, State::Failed, 0, "cancelled");
}

void Client::CancelAll() {
    // The pointer is copied so that Cancel's reference does not lie inside the transfer it
    // removes. Each call shortens the list, which ends the loop.
    while (!impl_->waiting.empty())
        Cancel(RequestPtr(impl_->waiting.back()->request));
    while (!impl_->transfers.empty())
        Cancel(RequestPtr(impl_->transfers.back()->request));
}

int Client::Poll() {
    Impl& im = *impl_;
    // Comes first, so requests released by a finished load take part in this very round.
    int finished = Connect();
    if (!im.multi || im.transfers.empty()) return finished;
    const CurlApi& c = *im.curl;
    int running = 0;
    // OnData runs inside this call, so bodies grow only on the thread that polls.
    CURLMcode mc = c.multi_perform(im.multi, &running);
    if (mc != CURLM_OK) log::Warn("web: curl_multi_perform: {}", c.multi_strerror(mc));

    int left = 0;
    while (CURLMsg* m = c.multi_info_read(im.multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* easy = m->easy_handle;
        const CURLcode result = m->data.result;  // m dies with the handle's removal
        std::unique_ptr<Transfer> t = im.Take(easy);
        if (!t) continue;
        Request& r = *t->request;
        long status = 0;
        // Stays 0 when no response arrived. The handle is still valid here because t owns it until
        // the end of the iteration.
        c.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // Tested first, since a chunk refused by OnData also arrives as a libcurl error, with a
        // less telling text.
        if (t->tooBig || result == CURLE_FILESIZE_EXCEEDED) {
            BodyOf(r).clear();
            Finish(r, State::Failed, static_cast<int>(status),
                   "response larger than " + std::to_string(t->cap) + " bytes");
        } else if (result != CURLE_OK) {
            Finish(r, State::Failed, static_cast<int>(status),
                   t->errbuf[0] ? std::string(t->errbuf) : c.easy_strerror(result));
        } else if (status >= 400) {
            // The body is kept, so the caller can read what the server said about the error.
            Finish(r, State::Failed, static_cast<int>(status), "HTTP " + std::to_string(status));
        } else {
            Finish(r, State::Done, static_cast<int>(status), "");
        }
        ++finished;
    }
    return finished;
}

// Polls at least once, even with 0 seconds. Requests unfinished at the deadline stay pending.
void Client::Drain(double maxSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, maxSeconds));
    for (;;) {
        Poll();
        if (PendingCount() == 0) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // With 250 ms left and nothing happening, the waits are about 100, 100 and 50 ms. Network
        // activity or the end of the library load cuts a wait short.
        const int wait = static_cast<int>(std::min<long>(left.count(), 100));
        if (impl_->multi)
            impl_->curl->multi_poll(impl_->multi, nullptr, 0, wait, nullptr);
        else
            impl_->library.Wait(wait / 1000.0);
    }
}

size_t Client::PendingCount() const {
    return impl_->waiting.size() + impl_->transfers.size();
}

WebService::WebService(Scene& scene) : scene_(scene) {
    // Requests in flight advance and complete at the end of a frame, so their state does not
    // change under code running earlier in it.
    hook_ = scene_.AddPhaseHook(Phase::EndOfFrame, [this] { client_.Poll(); });
}

WebService::~WebService() {
    // The hook captures this, so it goes before client_ is destroyed, which then cancels what is
    // left.
    scene_.RemovePhaseHook(hook_);
}

}  // namespace engine::web
