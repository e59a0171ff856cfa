#include "platform/append_file.h"

#include "platform/disk_events.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool failed(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, std::string* error) {
    // Appending only: every write lands at the end, whatever else has the file open.
    HANDLE h = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failed(error, "cannot open", path);
        return nullptr;
    }
    return std::unique_ptr<AppendFile>(new AppendFile(reinterpret_cast<std::intptr_t>(h), path));
}

AppendFile::~AppendFile() { CloseHandle(as_handle(handle_)); }

bool AppendFile::append(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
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
