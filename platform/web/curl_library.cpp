#include "platform/web/curl_library.h"

#include <dlfcn.h>

#include <chrono>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/web/curl_api_internal.h"

namespace engine::web {

CurlLibrary::CurlLibrary(std::string file)
    : file_(std::move(file)), api_(std::make_unique<CurlApi>()) {}

CurlLibrary::~CurlLibrary() {
    Join();
}

void CurlLibrary::Join() {
    std::thread loader;
    {
        std::lock_guard<std::mutex> l(m_);
        loader = std::move(thread_);
    }
    if (loader.joinable()) loader.join();
}

void CurlLibrary::Begin() {
    std::lock_guard<std::mutex> l(m_);
    if (state_ != State::Idle) return;
    state_ = State::Loading;
    thread_ = std::thread([this] { Load(); });
}

void CurlLibrary::Load() {
    const double started = device::MonotonicSeconds();
    CurlApi api;
    std::string error;
    // Bound now, here, so that no first call on the caller's thread resolves symbols; local,
    // so its libraries stay out of the lookups of every library opened after it.
    void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load " + file_ + ": " + (why ? why : "unknown error");
    }
#define PJ_CURL_LOOKUP(name)                                                           \
    if (error.empty()) {                                                               \
        api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, "curl_" #name)); \
        if (!api.name) error = "cannot load " + file_ + ": it has no curl_" #name;     \
    }
    PJ_CURL_FUNCTIONS(PJ_CURL_LOOKUP)
#undef PJ_CURL_LOOKUP
    if (error.empty()) {
        const CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK)
            error = std::string("curl_global_init failed: ") + api.easy_strerror(rc);
    }
    if (error.empty()) {
        log::Debug("web: {} loaded in {:.1f} ms", api.version(),
                   (device::MonotonicSeconds() - started) * 1000.0);
    } else {
        log::Error("web: {}; every web request fails", error);
        if (handle) dlclose(handle);
    }
    std::lock_guard<std::mutex> l(m_);
    *api_ = api;
    error_ = error;
    state_ = error.empty() ? State::Ready : State::Failed;
    done_.notify_all();
}

bool CurlLibrary::Wait(double seconds) {
    std::unique_lock<std::mutex> l(m_);
    return done_.wait_for(l, std::chrono::duration<double>(seconds > 0 ? seconds : 0.0),
                          [&] { return state_ == State::Ready || state_ == State::Failed; });
}

CurlLibrary::State CurlLibrary::state() const {
    std::lock_guard<std::mutex> l(m_);
    return state_;
}

const CurlApi* CurlLibrary::api() const {
    std::lock_guard<std::mutex> l(m_);
    return state_ == State::Ready ? api_.get() : nullptr;
}

std::string CurlLibrary::error() const {
    std::lock_guard<std::mutex> l(m_);
    return error_;
}

CurlLibrary& CurlLibrary::Shared() {
    // Never destroyed, so that it stays usable to the end of the exit. A load under way is
    // waited for before the exit unloads libraries: libcurl's TLS set-up crashes when the
    // process's libraries go from under it.
    static CurlLibrary* shared = new CurlLibrary("libcurl.so.4");
    static const struct WaitAtExit {
        ~WaitAtExit() { shared->Join(); }
    } waitAtExit;
    return *shared;
}

}  // namespace engine::web
