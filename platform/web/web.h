#pragma once
// Web requests: GET and POST over libcurl's multi interface, moved forward by Poll() on the
// caller's thread. Poll never waits for the network (nor for libcurl, which is loaded on a
// thread of its own when the first request goes out), so it fits in a frame; a scene gets a
// client polled once per frame through WebService.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/scene.h"

namespace engine::web {

class CurlLibrary;
struct Transfer;

/// Where a request stands.
enum class State {
    Pending,  ///< queued (libcurl still loading) or in flight
    Done,     ///< answered with a status below 400
    Failed,   ///< no answer (network, time-out, size cap, cancelled, no libcurl) or a status of
              ///< 400 and up
};

/// HTTP method of a request.
enum class Method { Get, Post };

/// One request header, sent as "name: value".
struct Header {
    std::string name;
    std::string value;
};

/// Per-request limits.
struct Options {
    /// Whole transfer, connection included.
    double timeoutSeconds = 15.0;
    /// Connection set-up (DNS, TCP, TLS) alone; capped by timeoutSeconds.
    double connectTimeoutSeconds = 5.0;
    /// A longer answer fails the request and its body is dropped.
    size_t maxResponseBytes = size_t{1} << 20;
};

/// A request and, once finished, its result. Shared between the client and the caller; the
/// caller may drop its handle and the transfer still runs to its end.
class Request {
  public:
    /// GET or POST.
    Method method() const { return method_; }
    /// The address as given.
    const std::string& url() const { return url_; }
    /// Pending until the client's Poll sees the end of the transfer.
    State state() const { return state_; }
    /// Shorthands for state().
    bool pending() const { return state_ == State::Pending; }
    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    /// HTTP status of the answer; 0 when none arrived.
    int status() const { return status_; }
    /// The answer's body (also kept for an HTTP error status; empty when cut by the size cap).
    const std::string& body() const { return body_; }
    /// Why the request failed ("" when it did not).
    const std::string& error() const { return error_; }

  private:
    friend class Client;
    Request(Method method, std::string url) : method_(method), url_(std::move(url)) {}
    Method method_;
    std::string url_;
    State state_ = State::Pending;
    int status_ = 0;
    std::string body_;
    std::string error_;
};

/// Handle kept by the caller.
using RequestPtr = std::shared_ptr<Request>;

/// A set of concurrent transfers. One thread at a time: after the one that made it, the
/// thread that polls it makes every call. TLS peers and host names are always verified; only
/// http and https are allowed; redirects are not followed. When libcurl cannot be loaded,
/// every request fails with the reason ("web client unavailable: cannot load ...").
class Client {
  public:
    /// On the process's libcurl.
    Client();
    /// On `library` (tests), which must outlive the client.
    explicit Client(CurlLibrary& library);
    ~Client();  ///< cancels what is still pending
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// Starts a GET.
    RequestPtr Get(std::string url, std::vector<Header> headers = {}, Options options = {});
    /// Starts a POST sending `body` as it is.
    RequestPtr Post(std::string url, std::string body, std::vector<Header> headers = {},
                    Options options = {});
    /// Stops a pending request; it ends Failed with the error "cancelled".
    void Cancel(const RequestPtr& request);
    /// Cancels every pending request.
    void CancelAll();
    /// Moves every transfer forward without waiting; returns how many finished in this call.
    int Poll();
    /// Polls, waiting on the sockets (or for libcurl to load) between calls, until nothing is
    /// pending or `maxSeconds` passed. For shutdown only (last session posts); never call it
    /// inside a frame.
    void Drain(double maxSeconds);
    /// Requests not finished yet.
    size_t PendingCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RequestPtr Start(Method method, std::string url, std::string body, std::vector<Header> headers,
                     const Options& options);
    /// Once libcurl is loaded (or known missing), hands the waiting requests to it (or fails
    /// them); returns how many failed.
    int Connect();
    /// Hands a request to libcurl.
    void Launch(std::unique_ptr<Transfer> t);
    static void Finish(Request& r, State state, int status, std::string error);
    static std::string& BodyOf(Request& r) { return r.body_; }
};

/// The scene's client, polled at the end of each frame: a request finished during frame N is
/// seen by components from frame N + 1 on. Pending requests are cancelled with the scene.
class WebService : public SceneService {
  public:
    /// Hooks the client's Poll to the scene's end of frame.
    explicit WebService(Scene& scene);
    ~WebService() override;
    /// The scene's client.
    Client& client() { return client_; }

  private:
    Scene& scene_;
    int hook_ = 0;
    Client client_;
};

/// The client of `scene` (made on first use).
inline Client& SceneClient(Scene& scene) {
    return scene.Service<WebService>().client();
}

/// True when the device has a network interface that is up, not loopback, and holds a
/// routable address (IPv4, or IPv6 other than link-local). A cheap local check: it sends
/// nothing, so it cannot tell that a server or the internet is reachable, only that no
/// request has a chance when it is false.
bool IsReachable();
/// Forces IsReachable's answer (tests, the no-connection screen); nullopt restores the check.
void SetReachableOverride(std::optional<bool> value);

}  // namespace engine::web
