#include "updater/http_get.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace zelvo::updater {

namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* curl = nullptr;
    bool read_body = true;
    std::string body;
    bool stopped_at_status = false;  // ended on purpose once the status was known
    bool too_large = false;
    // The silence time-out: libcurl's own speed limit counts body bytes only, so an answer whose
    // head arrives slowly but steadily would be cut off. Every header line and body piece counts.
    Clock::duration idle_limit{};
    Clock::time_point last_activity = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    bool connected = false;
    bool went_silent = false;
    bool took_too_long = false;
};

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->last_activity = Clock::now();
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (Clock::now() >= t->deadline) {
        t->took_too_long = true;
        return 1;
    }
    if (!t->connected) {
        // Connecting has its own time-out; the wait for data starts once the request is on its way.
        curl_off_t pretransfer = 0;
        if (curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer <= 0)
            return 0;
        t->connected = true;
        t->last_activity = Clock::now();
    }
    if (Clock::now() - t->last_activity > t->idle_limit) {
        t->went_silent = true;
        return 1;
    }
    return 0;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // Only the body of a 200 answer is of any use; for the rest the status is all there is.
    if (status != 200 || !t->read_body) {
        t->stopped_at_status = true;
        return 0;
    }
    if (t->body.size() + n > MAX_BODY_BYTES) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, n);
    t->last_activity = Clock::now();
    return n;
}

HttpFailure failure_of(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: return HttpFailure::ConnectFailed;
        default: return HttpFailure::Other;
    }
}

}  // namespace

HttpGetResult http_get(const HttpGetRequest& request) {
    HttpGetResult result;
    init_curl_once();
    Transfer t;
    t.curl = curl_easy_init();
    if (!t.curl) {
        result.failure = HttpFailure::Other;
        result.error = "Cannot start an HTTP request";
        return result;
    }
    t.read_body = request.read_body;
    t.idle_limit = request.timeout;
    t.deadline = Clock::now() + request.total_limit;
    char errbuf[CURL_ERROR_SIZE] = {0};
    const long secs = static_cast<long>(request.timeout.count());
    const char* schemes = request.allow_plain_http ? "http,https" : "https";
    CURL* curl = t.curl;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, schemes);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, secs);
    // Besides the whole request's limit, a stretch of `secs` seconds without any data ends it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running when the limit passes is left to end on its own: otherwise the
    // clean-up waits for it, as long as the system's resolver keeps trying.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped_at_status)) {
        result.status = status;
        if (status == 200 && request.read_body) result.body = std::move(t.body);
    } else if (t.took_too_long) {
        result.failure = HttpFailure::TimedOut;
        result.error = "No whole answer within " + std::to_string(request.total_limit.count()) + " ms";
    } else if (t.went_silent) {
        result.failure = HttpFailure::TimedOut;
        result.error = "No data received for " + std::to_string(secs) + " seconds";
    } else if (t.too_large) {
        result.failure = HttpFailure::Other;
        result.error = "The answer is larger than " + std::to_string(MAX_BODY_BYTES) + " bytes";
    } else {
        result.failure = failure_of(rc);
        result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    }
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace zelvo::updater
