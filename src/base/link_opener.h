// Opening a web link after a background check that its server answers, with a fall-back page.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Hands an address to the system's browser; whether that works is not looked at.
using OpenLink = std::function<void(const std::string& url)>;

// The address checked: the link cut before its first "#".
std::string url_without_fragment(std::string_view url);

struct HeadResult {
    std::optional<long> status;  // the final response's status, redirects followed
    std::string error;           // the request error when there is no status
};

// HEAD request with certificate checks on, redirects followed (http and https only), `timeout`
// to connect and for each wait for the answer. A link that is not http:// or https:// is an error.
HeadResult head_request(const std::string& url, std::chrono::seconds timeout = std::chrono::seconds(3));

// The check itself: below 400 opens `primary_url` whole; otherwise logs a warning and opens
// `fallback_url`. Never throws.
void check_and_open(const std::string& primary_url, const std::string& fallback_url, const OpenLink& open);

// Runs check_and_open on a thread of its own and returns at once. `open` defaults to the
// system's browser.
void open_url_with_fallback(std::string primary_url, std::string fallback_url = "", OpenLink open = {});

}  // namespace zelvo
