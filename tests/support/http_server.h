#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

// Unsets the proxy variables, so that requests go straight to the test's own server.
void bypass_proxies();

// A small HTTP/1.1 server on 127.0.0.1 for tests. Each request is answered by `respond`, given the
// method and the path; it returns the whole raw response, or none to keep the connection open
// without answering (until the server stops).
class LocalHttpServer {
public:
    using Responder = std::function<std::optional<std::string>(const std::string& method, const std::string& path)>;

    explicit LocalHttpServer(Responder respond);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The request lines seen so far ("HEAD /ok HTTP/1.1"), in arrival order.
    std::vector<std::string> requests() const;
    // The whole head of each request (request line and header lines), in arrival order.
    std::vector<std::string> request_heads() const;

    // Sends every answer one byte at a time, `gap_ms` apart (0: all at once).
    void set_send_gap(int gap_ms) { send_gap_ms_ = gap_ms; }
    // Sends the head of every answer at once, then its body one byte at a time, `gap_ms` apart.
    void set_body_gap(int gap_ms) {
        body_only_ = true;
        send_gap_ms_ = gap_ms;
    }

    // "HTTP/1.1 <status> X" with the given extra header lines and no body.
    static std::string response(int status, const std::string& headers = "");
    // "HTTP/1.1 <status> X" with a body and its length.
    static std::string response_with_body(int status, const std::string& body,
                                          const std::string& content_type = "application/json");

private:
    void serve();
    void handle(int fd);

    Responder respond_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> send_gap_ms_{0};
    std::atomic<bool> body_only_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<std::string> requests_;
    std::vector<std::string> heads_;
};

}  // namespace zelvo::test
