// The program's steps that decide what a power cut leaves behind (platform/disk_events.h), in
// the order they happened, noted while a log lives. One log at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/disk_events.h"

namespace zelvo::test {

class DiskEventLog {
public:
    DiskEventLog();
    // `then` is called with each event as it is noted, on the thread that took the step: what it
    // finds on the disk is what a power cut at that step would leave.
    explicit DiskEventLog(std::function<void(const std::string& event)> then);
    ~DiskEventLog();
    DiskEventLog(const DiskEventLog&) = delete;
    DiskEventLog& operator=(const DiskEventLog&) = delete;

    // "synced {path}", "named {path}", "rewriting {path}", oldest first.
    std::vector<std::string> events() const;
    // Where "{what} {path}" first stands in events(); -1 when it never came.
    int first(const std::string& what, const std::string& path) const;
};

}  // namespace zelvo::test
