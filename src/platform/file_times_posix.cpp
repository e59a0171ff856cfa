/*
 * Converts between FileTime and the system's timespec around stat and utimensat, both of which
 * follow a link to its target. Seconds and nanoseconds stay separate throughout, so nothing is
 * rounded here.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zelvo::platform {

namespace {
FileTime from_timespec(const timespec& ts) { return FileTime::from_parts(ts.tv_sec, ts.tv_nsec); }
// utimensat wants nanoseconds from 0 to 999'999'999 even before 1970: half a second before the
// epoch is -1 second and 500'000'000 nanoseconds.
timespec to_timespec(FileTime t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.seconds);
    ts.tv_nsec = static_cast<long>(t.nanoseconds);
    return ts;
}
}  // namespace

std::optional<FileTimes> get_file_times(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileTimes{from_timespec(st.st_atim), from_timespec(st.st_mtim)};
}

bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error) {
    // The order is fixed by utimensat: access time first, then modification time.
    timespec times[2] = {to_timespec(atime), to_timespec(mtime)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
    if (error) *error = "cannot set the times of " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace zelvo::platform
