/*
 * Opens a web link after checking in the background that its server answers.
 * open_url_with_fallback fills in the defaults and hands its own copies to a detached thread,
 * where check_and_open sends a HEAD request and picks the primary or the fallback address. The
 * opener therefore runs on that thread, not the caller's, and may run after the caller has
 * returned.
 */
#include "base/link_opener.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "base/constants.h"
#include "base/log.h"
#include "platform/platform.h"

namespace zelvo {

std::string url_without_fragment(std::string_view url) {
    return std::string(url.substr(0, url.find('#')));
}

namespace {

bool has_web_scheme(std::string_view url) {
    auto starts = [&](std::string_view prefix) {
        return url.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return starts("http://") || starts("https://");
}

void init_curl_once() {
    static std::once_flag once;
    // Global initialisation is not thread-safe in every libcurl build, and several link threads
    // may arrive here together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HeadResult head_request(const std::string& url, std::chrono::seconds timeout) {
    // libcurl would guess "http://" for a bare host name; a link without a web scheme is refused.
    if (!has_web_scheme(url)) return {std::nullopt, "Invalid URL '" + url + "': no http or https scheme"};
    init_curl_once();
    CURL* curl = curl_easy_init();
    if (!curl) return {std::nullopt, "Cannot start an HTTP request"};
    // Zeroed so that an empty text can be told from a message, and declared here because libcurl
    // writes to it until the handle is cleaned up.
    char errbuf[CURL_ERROR_SIZE] = {0};
    const long secs = static_cast<long>(timeout.count());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps a redirect from leading to another kind of address, such as a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, secs);
    // "Each wait for the answer": nothing received for `timeout` seconds ends the request.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, secs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this, libcurl may use signals for its timeouts, which is unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    HeadResult result;
    CURLcode rc = curl_easy_perform(curl);
    // Any completed exchange counts as OK here, a 404 included; the caller judges the status,
    // which is that of the last response after redirects.
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
    } else {
        result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    }
    curl_easy_cleanup(curl);
    return result;
}

void check_and_open(const std::string& primary_url, const std::string& fallback_url, const OpenLink& open) {
    // An exception that left the thread's function would terminate the whole program.
    try {
        HeadResult r = head_request(url_without_fragment(primary_url));
        // A redirect has already been followed, so 200 opens the primary link, while 404 or 503
        // leads to the fallback.
        if (r.status && *r.status < 400) {
            // The full link is opened, with the fragment that was cut off for the request.
            open(primary_url);
            return;
        }
        if (r.status) {
            log::logger().warning("URL check returned " + std::to_string(*r.status) + ". Falling back to main page.");
        } else {
            log::logger().warning("Failed to reach primary URL: " + r.error + ". Using fallback.");
        }
        open(fallback_url);
    } catch (...) {
        // Anything else ends the check quietly: nothing is logged and nothing opened.
    }
}

void open_url_with_fallback(std::string primary_url, std::string fallback_url, OpenLink open) {
    if (fallback_url.empty()) fallback_url = MAKER_WEBSITE_URL;
    if (!open) open = [](const std::string& url) { platform::open_link(url); };
    try {
        // The strings are moved into the thread's closure, since nothing waits for it and the
        // parameters are gone once this function returns.
        std::thread([primary = std::move(primary_url), fallback = std::move(fallback_url), open = std::move(open)] {
            check_and_open(primary, fallback, open);
        }).detach();
    } catch (...) {
        // No thread could be started: the link is not opened, and the caller goes on.
    }
}

}  // namespace zelvo
