/*
 * Reads times by path and sets them through a briefly opened handle, converting to and from
 * FILETIME on the way. Times are therefore kept in steps of 100 ns.
 */
#include "platform/file_times.h"

#include "platform/file_time_win.h"
#include "platform/win_text.h"

namespace zelvo::platform {

std::optional<FileTimes> get_file_times(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return FileTimes{from_filetime(data.ftLastAccessTime), from_filetime(data.ftLastWriteTime)};
}

bool set_file_times(const std::string& path, FileTime atime, FileTime mtime, std::string* error) {
    // Only the right to change attributes is requested, not to write data, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    HANDLE h = CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = "cannot open " + path + " to set its times (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    FILETIME a = to_filetime(atime), m = to_filetime(mtime);
    // The null pointer leaves the creation time as it is.
    BOOL ok = SetFileTime(h, nullptr, &a, &m);
    // Read before CloseHandle, which could replace the error code.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok && error) *error = "cannot set the times of " + path + " (error " + std::to_string(err) + ")";
    return ok != 0;
}

}  // namespace zelvo::platform
