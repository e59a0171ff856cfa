// The update check: once per program start, on its own thread, fetch the version file, compare its
// version with the running one, log the outcome, and hand a newer version to the window, which
// offers it 1500 ms later. No failure reaches the user or escapes the thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/constants.h"
#include "updater/update_settings.h"

namespace zelvo::updater {

inline constexpr int UPDATE_DIALOG_DELAY_MS = 1500;
inline constexpr std::chrono::seconds UPDATE_CHECK_TIMEOUT{5};

// The version file's address with "?t=" and the whole seconds since 1970 of `now`, so no cache
// on the way answers with an old copy.
std::string cache_buster_url(const std::string& base, std::chrono::system_clock::time_point now);

struct UpdateCheckResult {
    bool newer = false;
    std::string latest_version;  // cleaned for showing and logging
    std::string download_url;    // as the file gives it; empty when missing or not a text
};

// The request, the decision and the outcome's log line; posts nothing.
UpdateCheckResult check_for_update(std::string_view current_version, const UpdateSettings& settings);

// A newer version, as the window offers it to the user.
struct UpdateOffer {
    std::string current_version;
    std::string latest_version;
    std::string download_url;
    UpdateSettings settings;
};

// What the check needs of the window. Called from the update thread.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // Has the offer shown on the GUI thread `delay_ms` from now, unless the window is gone by then.
    // False when it could not be queued at all.
    virtual bool show_offer_later(int delay_ms, UpdateOffer offer) const = 0;
};

// The body of the update thread: the check, then for a newer version the offer handed to the host
// for 1500 ms later. Never throws.
void run_update_check(const UpdateHost& host, std::string current_version, UpdateSettings settings = {});

}  // namespace zelvo::updater
