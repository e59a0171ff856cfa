// Where the update check and its dialog go, and how they open a browser. The program uses the
// defaults; tests point them at a local server and a stand-in browser.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/constants.h"

namespace zelvo::updater {

// The version file on the update host; the check appends its own query.
inline constexpr const char* CLOUD_API_URL = "https://updates.zelvorant.com/latest.json";
// The program's product page in the store.
inline constexpr const char* STORE_URL = "https://apps.microsoft.com/detail/9NZELVORANT1";

// Hands an address to the system's browser; false when the platform says it could not start.
using BrowserOpen = std::function<bool(const std::string& url)>;
BrowserOpen system_browser();

struct UpdateSettings {
    std::string cloud_api_url = CLOUD_API_URL;
    std::string store_url = STORE_URL;
    std::string fallback_url = MAKER_WEBSITE_URL;
    // Tests only: lets the requests and their redirects use plain http:// (a local server).
    // The program itself speaks https:// only.
    bool allow_plain_http_for_tests = false;
    BrowserOpen open_browser = system_browser();
    // The longest the check may take from start to end, whatever the server does: Start waits for
    // the check. Tests shorten it.
    std::chrono::milliseconds check_limit{15000};
};

}  // namespace zelvo::updater
