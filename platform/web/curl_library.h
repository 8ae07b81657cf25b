#pragma once
// libcurl, opened at run time on a thread of its own when the first request goes out. Linked
// into the game, it and the thirty-odd libraries it brings (TLS, Kerberos, LDAP, SSH...) were
// the largest part of the time before main; the first frame needs none of them.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine::web {

/// The functions of a loaded libcurl (platform/web/curl_api_internal.h).
struct CurlApi;

/// One shared library file holding libcurl, loaded once and kept for the process's life.
class CurlLibrary {
  public:
    enum class State { Idle, Loading, Ready, Failed };

    /// `file` is a name for dlopen ("libcurl.so.4") or a path.
    explicit CurlLibrary(std::string file);
    ~CurlLibrary();  ///< waits for a load under way
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    /// Starts the load on a thread of its own; later calls do nothing. Never waits.
    void Begin();
    /// Waits up to `seconds` for a begun load to end; true once it has (Ready or Failed).
    bool Wait(double seconds);
    State state() const;
    /// The functions once Ready (then valid for the process's life), else null.
    const CurlApi* api() const;
    /// Why the load failed; "" unless Failed.
    std::string error() const;

    /// The process's libcurl.
    static CurlLibrary& Shared();

  private:
    void Load();
    void Join();
    const std::string file_;
    mutable std::mutex m_;
    std::condition_variable done_;
    State state_ = State::Idle;
    std::string error_;
    std::unique_ptr<CurlApi> api_;
    std::thread thread_;
};

}  // namespace engine::web
