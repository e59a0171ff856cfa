#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk_events.h"
#include "platform/file_reader.h"

namespace zelvo::platform {

namespace {

std::string lock_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

FolderLock::Attempt FolderLock::take(const std::string& folder, std::string_view name) {
    Attempt a;
    const std::string path = lock_path(folder, name);
    // flock, not fcntl: its lock belongs to the opened file, so that two claims within one process
    // exclude each other too, and closing some other descriptor of the file never drops it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Read-only: a lock file that another user's killed run left can be locked all the same.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            a.error = "cannot open " + path + ": " +
                      (errno == ELOOP   ? std::string("it is a link, not a file")
                       : errno == EISDIR ? std::string("it is a folder, not a file")
                       : errno == ENXIO  ? std::string("it is a pipe, socket or device, not a file")
                                         : std::string(std::strerror(errno)));
            return a;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            a.error = "cannot open " + path + ": it is a pipe, socket or device, not a file";
            ::close(fd);
            return a;
        }
        note_disk_event(DiskEvent::LockFileOpened, path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK) {
                a.outcome = Outcome::Taken;
            } else {
                a.error = "cannot lock " + path + ": " + std::strerror(why);
            }
            return a;
        }
        // The holder before us removes the file before it lets go: a lock taken on a file that is
        // no longer at the name guards nothing, and the name is tried afresh.
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && same_file(named, opened)) {
            if (named.st_nlink > 1) {
                a.error = "cannot lock " + path + ": " + MORE_THAN_ONE_NAME;
                ::close(fd);
                return a;
            }
            a.outcome = Outcome::Held;
            a.lock.reset(new FolderLock(fd, path));
            return a;
        }
        ::close(fd);
    }
    a.error = "cannot lock " + path + ": it keeps being replaced";
    return a;
}

bool FolderLock::taken(const std::string& folder, std::string_view name) {
    const std::string path = lock_path(folder, name);
    // Nothing but a regular file is opened: a device is never touched.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // Shared: a holder's lock is exclusive, and two probes do not stop each other.
    const bool taken = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                       errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

FolderLock::~FolderLock() {
    // Another program may have removed our file, and a run after us made its own at the name.
    struct stat held {}, named {};
    if (::fstat(static_cast<int>(handle_), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && same_file(held, named))
        ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
}

}  // namespace zelvo::platform
