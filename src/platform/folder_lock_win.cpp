#include "platform/folder_lock.h"

#include "platform/win_text.h"

namespace zelvo::platform {

FolderLock::Attempt FolderLock::take(const std::string& folder, std::string_view name) {
    Attempt a;
    std::string path = folder;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += name;
    // Shared with nobody. A link or junction at the name is opened itself, and then refused.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            a.outcome = Outcome::Taken;
        } else {
            a.error = "cannot open " + path + " (error " + std::to_string(code) + ")";
        }
        return a;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        a.error = "cannot open " + path + ": it is not a file";
        CloseHandle(h);
        return a;
    }
    a.outcome = Outcome::Held;
    a.lock.reset(new FolderLock(reinterpret_cast<std::intptr_t>(h), path));
    return a;
}

FolderLock::~FolderLock() {
    // Removed as the handle closes. A killed program leaves the file, which locks nothing once its
    // handle is gone.
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace zelvo::platform
