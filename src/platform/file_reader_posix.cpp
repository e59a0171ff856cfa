/*
 * Opens a name without following a link or waiting, then judges the opened descriptor rather than
 * the name, so a swap after the open cannot change the verdict. A descriptor that passes goes to a
 * FileReader, which reads from it and closes it when destroyed. One that is refused is closed
 * before open returns.
 */
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo::platform {

namespace {

const char* not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISLNK(mode)) return "it is a link, not a file";
    return "it is a pipe, socket or device, not a file";
}

}  // namespace

FileReader::Attempt FileReader::open(const std::string& path) {
    Attempt a;
    // O_NONBLOCK keeps the open of a pipe that has no writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            a.outcome = Outcome::Missing;
        } else if (errno == ELOOP) {
            a.outcome = Outcome::NotRegular;
            a.error = not_regular(S_IFLNK);
        } else {
            a.error = std::strerror(errno);
        }
        return a;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        a.error = std::strerror(errno);
        ::close(fd);
        return a;
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
        a.outcome = Outcome::NotRegular;
        a.error = S_ISREG(st.st_mode) ? MORE_THAN_ONE_NAME : not_regular(st.st_mode);
        ::close(fd);
        return a;
    }
    // Non-blocking mode was needed for the open alone.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    a.outcome = Outcome::Opened;
    a.file.reset(new FileReader(fd, static_cast<std::int64_t>(st.st_size)));
    return a;
}

FileReader::~FileReader() { ::close(static_cast<int>(handle_)); }

std::int64_t FileReader::read(char* buffer, std::size_t n, std::string* error) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
        if (got >= 0) return got;
        // A signal arrived before any byte was read, so asking again loses nothing.
        if (errno == EINTR) continue;
        if (error) *error = std::strerror(errno);
        return -1;
    }
}

}  // namespace zelvo::platform
