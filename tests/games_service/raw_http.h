/*
 * Opens one loopback TCP connection, writes request bytes exactly as the caller built them, and
 * cuts HTTP answers out of what comes back. Request builds ordinary request text, Send writes it
 * or a hand-made fragment, and Read pulls from the socket through Fill until a head and its body
 * are complete. Bytes beyond one answer stay buffered for the next Read. A failed connect shows
 * only through ok(), so check it before sending.
 */
#pragma once
// A bare HTTP/1.1 client over a loopback socket for the games service tests: requests written
// byte for byte (any framing, any header, as slowly as wanted) and answers read back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace raw_http {

struct Answer {
    int status = 0;  ///< 0: no answer (closed, timed out)
    std::string head, body;
};

class Connection {
  public:
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        int yes = 1;
        // Turns off Nagle's delay, so small pieces sent one by one leave without waiting for
        // earlier ones to be acknowledged.
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        // send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into a false
        // result instead of a SIGPIPE.
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    /// One answer (head and a Content-Length body), or status 0 after `seconds`.
    Answer Read(double seconds = 10) {
        Answer a;
        // One deadline covers head and body, so trickled bytes cannot stretch the wait.
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds));
        size_t headEnd;
        while ((headEnd = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(end)) return a;
        a.head = buf_.substr(0, headEnd);
        size_t length = 0;
        // Both spellings are 16 characters with the space, hence the + 16; with neither, the body
        // counts as empty.
        for (const char* key : {"Content-Length: ", "content-length: "}) {
            const size_t at = a.head.find(key);
            if (at != std::string::npos)
                length = std::strtoul(a.head.c_str() + at + 16, nullptr, 10);
        }
        // On a timeout here the head is filled but status stays 0, and the bytes remain buffered.
        while (buf_.size() < headEnd + 4 + length)
            if (!Fill(end)) return a;
        a.body = buf_.substr(headEnd + 4, length);
        buf_.erase(0, headEnd + 4 + length);
        // Skips the 9 characters of "HTTP/1.1 ": "HTTP/1.1 404 Not Found" gives 404.
        a.status = std::atoi(a.head.c_str() + 9);
        return a;
    }

  private:
    bool Fill(std::chrono::steady_clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string buf_;
};

/// A request with the given extra header lines (each ending in "\r\n").
inline std::string Request(const std::string& method, const std::string& path, int port,
                           const std::string& body = "", const std::string& headers = "") {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\n" + headers;
    // A POST without a body still states a length of 0; a GET without one sends neither header.
    if (!body.empty() || method == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n";
    return r + "\r\n" + body;
}

}  // namespace raw_http
