// One GET request for the updater: certificate checks on, redirects followed on the allowed
// schemes only, a time-out to connect, one for a stretch without any data, a limit on the whole
// request (a server that sends a byte now and then would otherwise keep it going for days; a name
// lookup that hangs included), and a cap on the body read.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace zelvo::updater {

// The most of a body that is read; a larger one is an error.
inline constexpr std::size_t MAX_BODY_BYTES = 64 * 1024;

struct HttpGetRequest {
    std::string url;
    std::string user_agent;
    std::chrono::seconds timeout{5};  // to connect, and for each wait for data
    std::chrono::milliseconds total_limit{15000};  // from the start to the end of the request
    bool allow_plain_http = false;
    // Whether the body of a 200 answer is wanted; without it the request ends at the status.
    bool read_body = true;
};

enum class HttpFailure {
    None,
    TimedOut,       // connecting or waiting for data took longer than the time-out, or the
                    // whole request longer than its limit
    ConnectFailed,  // no connection: name not resolved, refused, TLS handshake or certificate
    Other,          // anything else (too large a body, a refused redirect, a broken answer)
};

struct HttpGetResult {
    // The final status, redirects followed; only when the request got that far without failing.
    std::optional<long> status;
    std::string body;  // the body of a 200 answer when read_body
    HttpFailure failure = HttpFailure::None;
    std::string error;  // the client's own description of the failure
};

HttpGetResult http_get(const HttpGetRequest& request);

}  // namespace zelvo::updater
