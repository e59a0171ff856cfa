/*
 * Fetches the version file, decides whether it names a newer version and hands a newer one to the
 * window. run_update_check drives the thread: it calls check_for_update, which turns HTTP and JSON
 * problems into a log line and a result with `newer` false, and it posts an offer only when
 * `newer` is true. Text from the server passes through clean_network_text before it is logged,
 * while the download address travels on unchanged.
 */
#include "updater/update_check.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "updater/http_get.h"
#include "updater/version.h"

namespace zelvo::updater {

namespace {

const char* const FAILED_PREFIX = "Update Checker: Failed to check for updates. Error: ";

// JSON parse errors can quote bytes of the answer, so the description is cleaned and cut to 512
// characters; the prefix comes on top of that.
void log_failure(std::string_view description) {
    log::logger().error(FAILED_PREFIX + clean_network_text(description, MAX_LOGGED_TEXT));
}

std::string text_or_empty(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string cache_buster_url(const std::string& base, std::chrono::system_clock::time_point now) {
    // The cast drops the fraction: 1700000000.9 s gives "?t=1700000000". `base` must carry no
    // query of its own, since the "?" is added regardless.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return base + "?t=" + std::to_string(seconds);
}

UpdateCheckResult check_for_update(std::string_view current_version, const UpdateSettings& settings) {
    auto& logger = log::logger();
    logger.info("Update Checker: Checking Cloudflare for updates...");
    UpdateCheckResult result;
    try {
        const HttpGetResult answer = http_get({.url = cache_buster_url(settings.cloud_api_url,
                                                                       std::chrono::system_clock::now()),
                                               .user_agent = "Zelvorant-App",
                                               .timeout = UPDATE_CHECK_TIMEOUT,
                                               .allow_plain_http = settings.allow_plain_http_for_tests});
        // http_get sets a status only for a request that did not fail, so a 404 ends here, while a
        // time-out has no status and goes on to the switch.
        if (answer.status && *answer.status != 200) {
            logger.warning("Update Checker: Cloudflare returned status code " + std::to_string(*answer.status));
            return result;
        }
        switch (answer.failure) {
            case HttpFailure::None: break;
            case HttpFailure::TimedOut:
                logger.warning("Update Checker: Connection to Cloudflare timed out. User might have a slow connection.");
                return result;
            case HttpFailure::ConnectFailed:
                logger.warning("Update Checker: Connection error. User might be offline.");
                return result;
            case HttpFailure::Other: log_failure(answer.error); return result;
        }

        const nlohmann::json data = nlohmann::json::parse(answer.body);
        // On an array or a number, find() just reports the key as absent, so without this test
        // such an answer would pass for a file without a version.
        if (!data.is_object()) {
            log_failure(std::string("The update file is JSON but not an object (") + data.type_name() + ")");
            return result;
        }
        static const nlohmann::json missing = "";
        auto version = data.find("version");
        const nlohmann::json& latest = version != data.end() ? *version : missing;
        result.latest_version = latest.is_string() ? clean_network_text(latest.get_ref<const std::string&>(),
                                                                         MAX_VERSION_TEXT)
                                                   : std::string();
        result.download_url = text_or_empty(data, "download_url");
        // Compares the raw value, not latest_version, so the cut to 64 characters cannot change
        // the outcome.
        if (is_newer_version(latest, current_version)) {
            result.newer = true;
            logger.info("Update Checker: New update available (" + result.latest_version + ")! Prompting user.");
            return result;
        }
        logger.info("Update Checker: Zelvorant is up to date.");
    } catch (const std::exception& e) {
        log_failure(e.what());
        // An error may strike after `newer` was set, for instance in the log call; the reset keeps
        // a half-finished result from becoming an offer.
        result = {};
    } catch (...) {
        log_failure("unknown error");
        result = {};
    }
    return result;
}

void run_update_check(const UpdateHost& host, std::string current_version, UpdateSettings settings) {
    // An exception leaving a thread's function ends the program through std::terminate, so errors
    // from the host's call are caught here too.
    try {
        UpdateCheckResult found = check_for_update(current_version, settings);
        if (!found.newer) return;
        const bool posted = host.show_offer_later(
            UPDATE_DIALOG_DELAY_MS, UpdateOffer{.current_version = std::move(current_version),
                                                .latest_version = std::move(found.latest_version),
                                                .download_url = std::move(found.download_url),
                                                .settings = std::move(settings)});
        if (!posted) log_failure("The update dialog cannot be posted: the window is gone");
    } catch (const std::exception& e) {
        log_failure(e.what());
    } catch (...) {
        log_failure("unknown error");
    }
}

}  // namespace zelvo::updater
