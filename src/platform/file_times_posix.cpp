#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zelvo::platform {

namespace {
FileTime from_timespec(const timespec& ts) {
    return FileTime(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}
timespec to_timespec(FileTime t) {
    auto ns = t.time_since_epoch();
    auto secs = std::chrono::floor<std::chrono::seconds>(ns);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>((ns - secs).count());
    return ts;
}
}  // namespace

std::optional<FileTimes> get_file_times(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileTimes{from_timespec(st.st_atim), from_timespec(st.st_mtim)};
}

bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error) {
    timespec times[2] = {to_timespec(atime), to_timespec(mtime)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
    if (error) *error = "cannot set the times of " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace zelvo::platform
