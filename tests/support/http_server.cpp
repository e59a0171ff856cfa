/*
 * Runs one thread that accepts connections and one more for each connection, which reads a single
 * request head, records it, sends the responder's answer and closes. `mutex_` guards the thread
 * list and the recorded requests. Waiting loops wake at short intervals to look at `stop_`, which
 * lets the destructor join every thread.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zelvo::test {

// Binding to port 0 makes the kernel pick a free port, which getsockname then reports. Nothing
// reserves the number after the close.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Changes the environment of the whole process, so call it before other threads may be reading it.
void bypass_proxies() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(v);
}

LocalHttpServer::LocalHttpServer(Responder respond) : respond_(std::move(respond)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, as serve() needs the listening socket. Clients may connect as soon as the
    // constructor returns: the kernel queues them until they are accepted.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The accepting thread is joined first, so that no connection is added afterwards. The others
    // are joined without the lock, because handle() takes it to record its request and would
    // otherwise never finish.
    stop_ = true;
    thread_.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard lock(mutex_);
        conns.swap(connections_);
    }
    for (auto& t : conns) t.join();
    ::close(listen_fd_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LocalHttpServer::request_heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

std::string LocalHttpServer::response_with_body(int status, const std::string& body, const std::string& content_type) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Each line in `headers` must bring its own "\r\n", as Content-Length follows directly: "Location:
// /x\r\n".
std::string LocalHttpServer::response(int status, const std::string& headers) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

void LocalHttpServer::serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // The thread object stays in the list after its connection ends, until the destructor
        // joins it.
        connections_.emplace_back([this, fd] { handle(fd); });
    }
}

void LocalHttpServer::handle(int fd) {
    std::string in;
    char buf[4096];
    // Stops at the blank line that ends the head; a request body is not waited for.
    while (!stop_ && in.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A client that hangs up early is still recorded and passed to the responder, with an
        // empty method and path if it sent nothing.
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    std::string line = in.substr(0, in.find("\r\n"));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
        heads_.push_back(in.substr(0, in.find("\r\n\r\n")));
    }
    // For "HEAD /ok HTTP/1.1" the spaces are at 4 and 8, so the path is the 3 characters from 5.
    // Without a second space the path runs to the end of the line.
    size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    std::string method = line.substr(0, sp1);
    std::string path = sp1 == std::string::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Called without the lock and possibly from several connection threads at once, so the
    // responder must guard any state it shares.
    auto answer = respond_(method, path);
    if (answer) {
        const size_t head = answer->find("\r\n\r\n");
        const size_t at_once = body_only_ && head != std::string::npos ? head + 4 : 1;
        size_t done = 0;
        while (done < answer->size() && !stop_) {
            const int gap = send_gap_ms_.load();
            if (gap > 0 && done > 0) ::usleep(static_cast<useconds_t>(gap) * 1000);
            // With no gap the rest goes out in one piece; otherwise the first piece is the head or
            // one byte, and each later one a single byte. The gap is read anew each round, so a
            // change takes effect in the middle of an answer.
            const size_t piece = gap == 0 ? answer->size() - done : done == 0 ? at_once : 1;
            // MSG_NOSIGNAL turns a client's hang-up into an error here instead of a SIGPIPE that
            // would end the process.
            ssize_t w = ::send(fd, answer->data() + done, piece, MSG_NOSIGNAL);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    } else {
        while (!stop_) ::usleep(20000);  // keep the connection open, say nothing
    }
    ::close(fd);
}

}  // namespace zelvo::test
