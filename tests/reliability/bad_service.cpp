/*
 * Plays a local HTTP server on one background thread that mistreats each client in the way picked
 * at construction. The constructor binds a loopback port and, unless connections are to be
 * refused, starts the thread; Serve accepts one connection at a time and passes it to Answer.
 * Answer reads the request first, then either replies and closes the descriptor or parks it in
 * held_ for the destructor to close.
 */
#include "bad_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace reliability {
namespace {
void SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        // With MSG_NOSIGNAL a client that has already hung up gives an error here instead of a
        // SIGPIPE that could end the test process.
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// Reads until the end of the headers and the announced body, or a short silence.
void ReadRequest(int fd) {
    std::string got;
    size_t want = std::string::npos;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        got.append(buf, static_cast<size_t>(n));
        size_t end = got.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        if (want == std::string::npos) {
            size_t body = 0;
            for (const char* h : {"Content-Length:", "content-length:"}) {
                size_t at = got.find(h);
                if (at != std::string::npos && at < end)
                    body = std::strtoul(got.c_str() + at + std::strlen(h), nullptr, 10);
            }
            // Without a length header body stays 0 and the request ends at the blank line. With
            // end at 120 and a length of 30, want is 120 + 4 + 30 = 154 bytes.
            want = end + 4 + body;
        }
        if (got.size() >= want) return;
    }
}
}  // namespace

BadService::BadService(Misbehaviour how) : how_(how) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back for Url().
    a.sin_port = 0;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (how_ == Misbehaviour::Refuses) {
        // The port was free a moment ago and nobody listens on it now.
        close(listen_);
        listen_ = -1;
        return;
    }
    listen(listen_, 16);
    thread_ = std::thread([this] { Serve(); });
}

BadService::~BadService() {
    stop_ = true;
    // Joining comes first because Serve uses listen_ and adds to held_; afterwards both can be
    // closed without the lock.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
    for (int fd : held_)
        close(fd);
}

void BadService::Serve() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The 100 ms limit lets an idle loop notice stop_, so the destructor is not stuck waiting
        // for a client.
        if (poll(&p, 1, 100) <= 0) continue;
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        Answer(fd);
    }
}

void BadService::Answer(int fd) {
    ReadRequest(fd);
    switch (how_) {
        case Misbehaviour::Refuses:
            break;
        case Misbehaviour::NeverAnswers: {
            std::lock_guard<std::mutex> lock(mu_);
            // Ownership moves to held_, and the return skips the close below, which would end the
            // client's wait.
            held_.push_back(fd);
            return;
        }
        case Misbehaviour::Answers500:
            SendAll(fd,
                    "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
                    "Content-Length: 5\r\nConnection: close\r\n\r\noops!");
            break;
        case Misbehaviour::GarbageJson:
            // The length matches the 14 body bytes, so the HTTP exchange is complete and only the
            // JSON is broken.
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n"
                    "Connection: close\r\n\r\n{\"game\": [1, \x01");
            break;
        case Misbehaviour::NotHttp: {
            std::string junk;
            // The bytes are the same on every run: 7, 138, 13 and so on.
            for (int i = 0; i < 700; ++i)
                junk += static_cast<char>((i * 131 + 7) & 0xff);
            SendAll(fd, junk);
            break;
        }
        case Misbehaviour::CutAnswer:
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n"
                    "\r\n{\"ok\":");
            break;
    }
    close(fd);
}

}  // namespace reliability
