// Reading and setting a file's last-access and last-modification times, to the nanosecond.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo::platform {

// A file time: whole seconds since the epoch (1970-01-01 UTC) and the nanoseconds within that
// second, the precision file systems keep. Kept in two parts so that any time a file system holds
// is kept as it is: nanoseconds alone in 64 bits run out in April 2262.
struct FileTime {
    std::int64_t seconds = 0;      // negative before 1970
    std::int32_t nanoseconds = 0;  // 0 to 999'999'999

    constexpr FileTime() = default;
    // The time `since_epoch` after the epoch.
    constexpr explicit FileTime(std::chrono::nanoseconds since_epoch) {
        const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
        seconds = whole.count();
        nanoseconds = static_cast<std::int32_t>((since_epoch - whole).count());
    }
    // From a count of seconds and of nanoseconds, the latter of any size or sign.
    static constexpr FileTime from_parts(std::int64_t seconds, std::int64_t nanoseconds) {
        FileTime t;
        std::int64_t carry = nanoseconds / 1'000'000'000;
        std::int64_t rest = nanoseconds % 1'000'000'000;
        if (rest < 0) rest += 1'000'000'000, --carry;
        t.seconds = seconds + carry;
        t.nanoseconds = static_cast<std::int32_t>(rest);
        return t;
    }
    // The time rounded down to its second.
    constexpr std::chrono::sys_seconds floor_seconds() const {
        return std::chrono::sys_seconds(std::chrono::seconds(seconds));
    }
    friend constexpr auto operator<=>(const FileTime&, const FileTime&) = default;
};

struct FileTimes {
    FileTime atime;
    FileTime mtime;
};

// The times of the file itself (a link is followed). None when they cannot be read.
std::optional<FileTimes> get_file_times(const std::string& path);

// Sets both times of `path`. On failure returns false and, when `error` is given, puts the reason there.
// A time the file system cannot hold is stored as the system stores it (Linux clamps it to the
// nearest time the file system holds); on Windows one outside what a FILETIME holds is clamped.
bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error = nullptr);

}  // namespace zelvo::platform
