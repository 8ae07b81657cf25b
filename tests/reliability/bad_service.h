#pragma once
// A games service that misbehaves in one chosen way, on a local port, for the real binary.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

/// How every connection is treated.
enum class Misbehaviour {
    Refuses,       ///< nothing listens on the port
    NeverAnswers,  ///< reads the request and keeps the connection open in silence
    Answers500,    ///< a well-formed server error
    GarbageJson,   ///< 200 with a body that is not JSON
    NotHttp,       ///< random bytes, then closes
    CutAnswer,     ///< promises a long body, sends a little, closes
};

/// Listens on 127.0.0.1 at a free port until destroyed.
class BadService {
  public:
    explicit BadService(Misbehaviour how);
    ~BadService();
    BadService(const BadService&) = delete;
    BadService& operator=(const BadService&) = delete;

    /// "http://127.0.0.1:<port>".
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// Connections accepted so far.
    int connections() const { return connections_; }

  private:
    void Serve();
    void Answer(int fd);

    Misbehaviour how_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mu_;
    std::vector<int> held_;  // connections kept open in silence
    std::thread thread_;
};

}  // namespace reliability
