// The update check: once per program start, on its own thread, fetch the version file, compare its
// version with the running one, log the outcome, and for a newer version have the GUI thread open
// the update dialog 1500 ms later. No failure reaches the user or escapes the thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/constants.h"
#include "ui/shell/app_handle.h"
#include "updater/update_dialog.h"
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

// The body of the update thread: the check, then for a newer version the dialog posted to the GUI
// thread 1500 ms later. Never throws.
void run_update_check(const ui::AppHandle& app_instance, std::string current_version, IconFunc icon_func,
                      ButtonStyle btn_style, UpdateSettings settings = {});

// The thread body the main window starts, with the program's version, popup icon and secondary
// button style.
ui::UpdateCheckFn make_update_check(UpdateSettings settings);
ui::UpdateCheckFn default_update_check();

}  // namespace zelvo::updater
