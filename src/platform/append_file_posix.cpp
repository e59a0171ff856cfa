#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk_events.h"

namespace zelvo::platform {

namespace {

bool failed(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        failed(error, "cannot open", path);
        return nullptr;
    }
    return std::unique_ptr<AppendFile>(new AppendFile(fd, path));
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

bool AppendFile::append(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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
