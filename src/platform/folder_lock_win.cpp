#include "platform/folder_lock.h"

#include "platform/file_reader.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

std::string lock_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += name;
    return path;
}

}  // namespace

FolderLock::Attempt FolderLock::take(const std::string& folder, std::string_view name) {
    Attempt a;
    const std::string path = lock_path(folder, name);
    // Shared with nobody, so opening is locking: nobody can remove the file while it is held, nor
    // open it between its holder's letting go and its removal. A link or junction at the name is
    // opened itself, and then refused.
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
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) || standard.NumberOfLinks > 1) {
        a.error = "cannot open " + path + ": " + MORE_THAN_ONE_NAME;
        CloseHandle(h);
        return a;
    }
    a.outcome = Outcome::Held;
    a.lock.reset(new FolderLock(reinterpret_cast<std::intptr_t>(h), path));
    return a;
}

bool FolderLock::taken(const std::string& folder, std::string_view name) {
    // Shared with everyone: only a holder, who shares it with nobody, makes the open fail.
    HANDLE h = CreateFileW(widen(lock_path(folder, name)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

FolderLock::~FolderLock() {
    // The file of this handle, whatever the name leads to, is removed as the handle closes. A killed
    // program leaves the file, which locks nothing once its handle is gone.
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace zelvo::platform
