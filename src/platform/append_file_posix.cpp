/*
 * Opens, writes and syncs an append-only file through one descriptor, which the object owns until
 * its destructor closes it. The descriptor is vetted before an object exists, so append and flush
 * need not ask again what they write to. append only hands bytes to the system; a record may be
 * relied on after a power cut once flush has returned true.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk_events.h"
#include "platform/file_reader.h"

namespace zelvo::platform {

namespace {

bool failed(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, std::string* error, bool create,
                                             bool* missing) {
    if (missing) *missing = false;
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0),
                          0666);
    if (fd < 0) {
        const int why = errno;
        if (missing && why == ENOENT) *missing = true;
        if (!error) return nullptr;
        if (why == ELOOP) *error = "cannot open " + path + ": it is a link, not a file";
        else if (why == EISDIR) *error = "cannot open " + path + ": it is a folder, not a file";
        // A pipe that nobody reads.
        else if (why == ENXIO) *error = "cannot open " + path + ": it is a pipe, socket or device, not a file";
        else failed(error, "cannot open", path);
        return nullptr;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so another file put at the name meanwhile cannot
    // pass for this one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        if (error)
            *error = "cannot open " + path + ": " +
                     (S_ISREG(st.st_mode) ? MORE_THAN_ONE_NAME : "it is a pipe, socket or device, not a file");
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was wanted only so that opening a pipe would not wait.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<AppendFile>(new AppendFile(fd, path));
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

bool AppendFile::append(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        // A signal before any byte was taken is no failure. A short write goes round again: 4 of
        // 10 bytes taken leaves 6.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, and the message needs a reason.
            if (n == 0) errno = ENOSPC;
            return failed(error, "cannot write", path_);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AppendFile::flush(std::string* error) {
    if (::fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL) return failed(error, "cannot write out", path_);
    note_disk_event(DiskEvent::AppendSynced, path_);
    return true;
}

}  // namespace zelvo::platform
