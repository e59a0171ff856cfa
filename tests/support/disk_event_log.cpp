#include "support/disk_event_log.h"

#include <algorithm>
#include <mutex>

namespace zelvo::test {

namespace {

std::mutex mutex;
std::vector<std::string> noted;

void note(platform::DiskEvent event, const std::string& path) {
    const char* what = event == platform::DiskEvent::AppendSynced     ? "synced "
                       : event == platform::DiskEvent::NameGiven      ? "named "
                       : event == platform::DiskEvent::RewriteStarted ? "rewriting "
                                                                      : "lock-opened ";
    std::lock_guard lock(mutex);
    noted.push_back(what + path);
}

}  // namespace

DiskEventLog::DiskEventLog() {
    {
        std::lock_guard lock(mutex);
        noted.clear();
    }
    platform::disk_event_observer = note;
}

DiskEventLog::~DiskEventLog() { platform::disk_event_observer = nullptr; }

std::vector<std::string> DiskEventLog::events() const {
    std::lock_guard lock(mutex);
    return noted;
}

int DiskEventLog::first(const std::string& what, const std::string& path) const {
    const auto all = events();
    const auto at = std::find(all.begin(), all.end(), what + " " + path);
    return at == all.end() ? -1 : static_cast<int>(at - all.begin());
}

}  // namespace zelvo::test
