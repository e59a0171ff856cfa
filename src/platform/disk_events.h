// The steps that decide what a power cut can leave behind, told as they happen, so that a test
// can check their order: a record must be on the disk before the output it speaks for takes its
// name or is rewritten; and the step where another run can slip in, so that a test can let it in
// there. Nobody listens in the program; an unset observer costs one load.
#pragma once

#include <atomic>
#include <string>

namespace zelvo::platform {

enum class DiskEvent {
    AppendSynced,    // everything appended to an append file is on the disk
    NameGiven,       // a finished file took its real name
    Replacing,       // a finished file is about to take the name of the file it replaces
    RewriteStarted,  // a tool starts rewriting a finished file in place
    LockFileOpened,  // a lock file is open and not yet locked (where the system makes two steps of it)
};

using DiskEventObserver = void (*)(DiskEvent event, const std::string& path);

// Set by tests only, while nothing writes.
inline std::atomic<DiskEventObserver> disk_event_observer{nullptr};

inline void note_disk_event(DiskEvent event, const std::string& path) {
    if (const DiskEventObserver observer = disk_event_observer.load(std::memory_order_relaxed)) observer(event, path);
}

}  // namespace zelvo::platform
