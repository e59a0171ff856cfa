/*
 * Opens, writes and flushes an append-only file through one handle, kept as an integer and closed
 * by the destructor. An object is made only after the opened handle has proved to be a plain disk
 * file with one name. Written bytes may still sit in the system's cache until flush succeeds, and
 * only then is the disk event told.
 */
#include "platform/append_file.h"

#include "platform/disk_events.h"
#include "platform/file_reader.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Reads the last error itself, so no other system call may come between the failure and this one.
bool failed(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, std::string* error, bool create,
                                             bool* missing) {
    if (missing) *missing = false;
    // Appending only: every write lands at the end, whatever else has the file open. A link or
    // junction at the name is opened itself, and then refused.
    HANDLE h = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A missing parent folder counts as missing too, not just a missing file.
        if (missing && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) *missing = true;
        failed(error, "cannot open", path);
        return nullptr;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Stays null only when every test below passes; otherwise the first that fails gives the
    // reason. The link test comes before the folder test because a junction carries both
    // attributes.
    const char* not_file = nullptr;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
        not_file = "it is a pipe or device, not a file";
    else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        not_file = "it is a link, not a file";
    else if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        not_file = "it is a folder, not a file";
    else if (FILE_STANDARD_INFO standard{};
             !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) || standard.NumberOfLinks > 1)
        not_file = MORE_THAN_ONE_NAME;
    if (not_file) {
        if (error) *error = "cannot open " + path + ": " + not_file;
        CloseHandle(h);
        return nullptr;
    }
    return std::unique_ptr<AppendFile>(new AppendFile(reinterpret_cast<std::intptr_t>(h), path));
}

AppendFile::~AppendFile() { CloseHandle(as_handle(handle_)); }

bool AppendFile::append(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so a longer record goes in pieces: 2.5 GiB as 1, 1 and
        // 0.5 GiB.
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // Success with nothing written also counts as failure, or the loop would never end.
        if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr) || written == 0)
            return failed(error, "cannot write", path_);
        bytes.remove_prefix(written);
    }
    return true;
}

bool AppendFile::flush(std::string* error) {
    if (!FlushFileBuffers(as_handle(handle_))) return failed(error, "cannot write out", path_);
    note_disk_event(DiskEvent::AppendSynced, path_);
    return true;
}

}  // namespace zelvo::platform
