#include "support/disk_event_log.h"

#include <algorithm>
#include <mutex>

namespace zelvo::test {

namespace {

std::mutex mutex;
std::vector<std::string> noted;
std::function<void(const std::string&)> action;  // set while a log lives, before the observer

const char* word(platform::DiskEvent event) {
    switch (event) {
        case platform::DiskEvent::AppendSynced: return "synced ";
        case platform::DiskEvent::NameGiven: return "named ";
        case platform::DiskEvent::Replacing: return "replacing ";
        case platform::DiskEvent::LockFileOpened: return "lock-opened ";
        case platform::DiskEvent::RewriteStarted: break;
    }
    return "rewriting ";
}

void note(platform::DiskEvent event, const std::string& path) {
    const std::string line = word(event) + path;
    {
        std::lock_guard lock(mutex);
        noted.push_back(line);
    }
    if (action) action(line);
}

}  // namespace

DiskEventLog::DiskEventLog() : DiskEventLog(nullptr) {}

DiskEventLog::DiskEventLog(std::function<void(const std::string& event)> then) {
    {
        std::lock_guard lock(mutex);
        noted.clear();
    }
    action = std::move(then);
    platform::disk_event_observer = note;
}

DiskEventLog::~DiskEventLog() {
    platform::disk_event_observer = nullptr;
    action = nullptr;
}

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
