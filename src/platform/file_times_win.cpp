#include "platform/file_times.h"

#include "platform/win_text.h"

namespace zelvo::platform {

namespace {
// FILETIME counts 100-nanosecond steps since 1601-01-01.
constexpr long long EPOCH_DIFF_100NS = 116444736000000000LL;

using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;

FILETIME to_filetime(FileTime t) {
    // Rounded down: a time before 1970 must not move up into the next second.
    long long v = std::chrono::floor<Ticks>(t.time_since_epoch()).count() + EPOCH_DIFF_100NS;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v & 0xffffffffULL);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(v) >> 32);
    return ft;
}
FileTime from_filetime(const FILETIME& ft) {
    long long v = (static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return FileTime(Ticks(v - EPOCH_DIFF_100NS));
}
}  // namespace

std::optional<FileTimes> get_file_times(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return FileTimes{from_filetime(data.ftLastAccessTime), from_filetime(data.ftLastWriteTime)};
}

bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error) {
    HANDLE h = CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = "cannot open " + path + " to set its times (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    FILETIME a = to_filetime(atime), m = to_filetime(mtime);
    BOOL ok = SetFileTime(h, nullptr, &a, &m);
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok && error) *error = "cannot set the times of " + path + " (error " + std::to_string(err) + ")";
    return ok != 0;
}

}  // namespace zelvo::platform
