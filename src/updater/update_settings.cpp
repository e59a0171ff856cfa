/*
 * Wraps the platform's link opener in a callable that returns its result.
 */
#include "updater/update_settings.h"

#include "platform/platform.h"

namespace zelvo::updater {

BrowserOpen system_browser() {
    return [](const std::string& url) { return platform::open_link(url); };
}

}  // namespace zelvo::updater
