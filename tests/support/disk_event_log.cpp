/*
 * Installs a process-wide observer that turns disk events into lines of text and keeps them in one
 * list at file scope, so the log object holds no state of its own. The constructor empties the
 * list and sets the callback before it installs the observer, and the destructor takes the
 * observer away first.
 */
#include "support/disk_event_log.h"

#include <algorithm>
#include <mutex>

namespace zelvo::test {

namespace {

std::mutex mutex;
std::vector<std::string> noted;
std::function<void(const std::string&)> then_call;

void note(platform::DiskEvent event, const std::string& path) {
    const char* what = event == platform::DiskEvent::AppendSynced ? "synced "
                       : event == platform::DiskEvent::NameGiven  ? "named "
                                                                  : "rewriting ";
    const std::string text = what + path;
    {
        std::lock_guard lock(mutex);
        noted.push_back(text);
    }
    // Runs after the lock is released, so the callback can itself call events() without
    // deadlocking on the mutex.
    if (then_call) then_call(text);
}

}  // namespace

DiskEventLog::DiskEventLog() : DiskEventLog(nullptr) {}

DiskEventLog::DiskEventLog(std::function<void(const std::string&)> then) {
    {
        std::lock_guard lock(mutex);
        noted.clear();
    }
    then_call = std::move(then);
    platform::disk_event_observer = note;
}

DiskEventLog::~DiskEventLog() {
    platform::disk_event_observer = nullptr;
    then_call = nullptr;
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
