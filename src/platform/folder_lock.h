// A claim on a folder that one process at a time can hold, and that the system lets go of when
// the process ends however it ends: a lock file of the caller's naming in the folder, locked as a
// whole (POSIX: flock on a descriptor of its own; Windows: a handle that shares it with nobody).
// folder_lock_posix.cpp and folder_lock_win.cpp implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelvo::platform {

class FolderLock {
public:
    enum class Outcome {
        Held,    // this process holds it now
        Taken,   // another holder has it
        Failed,  // the lock file cannot be made or opened; `error` says why
    };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<FolderLock> lock;  // when Held
        std::string error;
    };
    // Takes the lock file `name` in `folder` without waiting. Anything but a regular file of one
    // name at that name (a link is not followed, a hard link refused) fails. A lock taken on a file
    // that no longer has the name (its holder removed it as it let go) is not kept.
    static Attempt take(const std::string& folder, std::string_view name);

    // True when some holder has the lock file `name` in `folder` now: another process, or another
    // lock of this one. Makes no file and follows no link. A probe that finds it free holds it for
    // an instant, as a take would.
    static bool taken(const std::string& folder, std::string_view name);

    // Removes the lock file, unless the name now leads to another file (someone removed ours and
    // another holder made its own), then lets go of it.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    FolderLock(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::string path_;
};

}  // namespace zelvo::platform
