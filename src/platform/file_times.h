// Reading and setting a file's last-access and last-modification times, to the nanosecond.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zelvo::platform {

// A file time: nanoseconds since the epoch (1970-01-01 UTC), the precision file systems keep.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct FileTimes {
    FileTime atime;
    FileTime mtime;
};

// The times of the file itself (a link is followed). None when they cannot be read.
std::optional<FileTimes> get_file_times(const std::string& path);

// Sets both times of `path`. On failure returns false and, when `error` is given, puts the reason there.
bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error = nullptr);

}  // namespace zelvo::platform
