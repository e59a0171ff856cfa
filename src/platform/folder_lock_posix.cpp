#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo::platform {

FolderLock::Attempt FolderLock::take(const std::string& folder, std::string_view name) {
    Attempt a;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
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
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            a.outcome = Outcome::Held;
            a.lock.reset(new FolderLock(fd, path));
            return a;
        }
        ::close(fd);
    }
    a.error = "cannot lock " + path + ": it keeps being replaced";
    return a;
}

FolderLock::~FolderLock() {
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
}

}  // namespace zelvo::platform
