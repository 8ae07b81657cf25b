// libcurl multi backend of the web client. Implements: GET, POST, headers, time-outs, a
// response size cap, cancellation, non-blocking Poll and a shutdown Drain.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/web/web.h"

namespace engine::web {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) log::Error("web: curl_global_init failed: {}", curl_easy_strerror(rc));
    });
}

long ToMillis(double seconds, double fallback) {
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = fallback;
    return std::max(1L, static_cast<long>(seconds * 1000.0));
}

// A header line with CR or LF would let a value smuggle extra headers or a second request.
bool SafeHeaderPart(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

struct Transfer {
    CURL* easy = nullptr;
    RequestPtr request;
    std::string* body = nullptr;  // the request's body, filled as data arrives
    curl_slist* headers = nullptr;
    size_t cap = 0;
    bool tooBig = false;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

struct Client::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers;

    // Detaches a transfer from the multi handle and forgets it.
    std::unique_ptr<Transfer> Take(CURL* easy) {
        auto it = std::find_if(transfers.begin(), transfers.end(),
                               [&](const auto& t) { return t->easy == easy; });
        if (it == transfers.end()) return nullptr;
        std::unique_ptr<Transfer> t = std::move(*it);
        transfers.erase(it);
        curl_multi_remove_handle(multi, easy);
        return t;
    }
};

void Client::Finish(Request& r, State state, int status, std::string error) {
    r.state_ = state;
    r.status_ = status;
    r.error_ = std::move(error);
}

Client::Client() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->multi = curl_multi_init();
    if (!impl_->multi) log::Error("web: curl_multi_init failed; every request will fail");
}

Client::~Client() {
    CancelAll();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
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
    if (t->body->size() + len > t->cap) {
        t->tooBig = true;
        return 0;  // curl stops the transfer with a write error
    }
    t->body->append(data, len);
    return len;
}

}  // namespace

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
    if (!impl_->multi) {
        Finish(*r, State::Failed, 0, "web client unavailable");
        return r;
    }

    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) {
        Finish(*r, State::Failed, 0, "curl_easy_init failed");
        return r;
    }
    t->request = r;
    t->body = &BodyOf(*r);
    t->cap = options.maxResponseBytes;

    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, r->url().c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const long total = ToMillis(options.timeoutSeconds, Options{}.timeoutSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
    curl_easy_setopt(
        e, CURLOPT_CONNECTTIMEOUT_MS,
        std::min(total, ToMillis(options.connectTimeoutSeconds, Options{}.connectTimeoutSeconds)));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    const std::string agent = "PopJoust/" + device::AppVersion();
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());  // copied by curl

    bool hasExpect = false;
    for (const Header& h : headers) {
        std::string line = h.name + ": " + h.value;
        hasExpect = hasExpect || curl_strnequal(h.name.c_str(), "Expect", 7);
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    // curl otherwise waits up to a second for "100 Continue" before sending a larger body.
    if (method == Method::Post && !hasExpect) t->headers = curl_slist_append(t->headers, "Expect:");
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (method == Method::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    CURLMcode mc = curl_multi_add_handle(impl_->multi, e);
    if (mc != CURLM_OK) {
        Finish(*r, State::Failed, 0, curl_multi_strerror(mc));
        return r;
    }
    impl_->transfers.push_back(std::move(t));
    return r;
}

void Client::Cancel(const RequestPtr& request) {
    if (!request || !request->pending()) return;
    for (const auto& t : impl_->transfers) {
        if (t->request != request) continue;
        std::unique_ptr<Transfer> taken = impl_->Take(t->easy);
        BodyOf(*request).clear();
        Finish(*request, State::Failed, 0, "cancelled");
        return;
    }
}

void Client::CancelAll() {
    while (!impl_->transfers.empty()) {
        RequestPtr r = impl_->transfers.back()->request;
        Cancel(r);
    }
}

int Client::Poll() {
    if (!impl_->multi || impl_->transfers.empty()) return 0;
    int running = 0;
    CURLMcode mc = curl_multi_perform(impl_->multi, &running);
    if (mc != CURLM_OK) log::Warn("web: curl_multi_perform: {}", curl_multi_strerror(mc));

    int finished = 0;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* easy = m->easy_handle;
        const CURLcode result = m->data.result;  // m dies with the handle's removal
        std::unique_ptr<Transfer> t = impl_->Take(easy);
        if (!t) continue;
        Request& r = *t->request;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (t->tooBig || result == CURLE_FILESIZE_EXCEEDED) {
            BodyOf(r).clear();
            Finish(r, State::Failed, static_cast<int>(status),
                   "response larger than " + std::to_string(t->cap) + " bytes");
        } else if (result != CURLE_OK) {
            Finish(r, State::Failed, static_cast<int>(status),
                   t->errbuf[0] ? std::string(t->errbuf) : curl_easy_strerror(result));
        } else if (status >= 400) {
            Finish(r, State::Failed, static_cast<int>(status), "HTTP " + std::to_string(status));
        } else {
            Finish(r, State::Done, static_cast<int>(status), "");
        }
        ++finished;
    }
    return finished;
}

void Client::Drain(double maxSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, maxSeconds));
    for (;;) {
        Poll();
        if (impl_->transfers.empty()) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        curl_multi_poll(impl_->multi, nullptr, 0,
                        static_cast<int>(std::min<long>(left.count(), 100)), nullptr);
    }
}

size_t Client::PendingCount() const {
    return impl_->transfers.size();
}

WebService::WebService(Scene& scene) : scene_(scene) {
    hook_ = scene_.AddPhaseHook(Phase::EndOfFrame, [this] { client_.Poll(); });
}

WebService::~WebService() {
    scene_.RemovePhaseHook(hook_);
}

}  // namespace engine::web
