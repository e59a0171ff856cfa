#include "platform/opened_file.h"

#include "platform/file_time_win.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

std::string error_text(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : L"";
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : narrow(text);
}

std::optional<FileState> state_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return FileState{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                     from_filetime(info.ftLastWriteTime)};
}

// The path the system gives the opened file, without the "\\?\" prefix.
std::optional<std::string> final_path(HANDLE h) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) buf = L"\\\\" + buf.substr(8);
    else if (buf.rfind(L"\\\\?\\", 0) == 0) buf = buf.substr(4);
    return narrow(buf);
}

// Read access shared with writers (a file still being copied in is caught by the second reading),
// never with deletion: while it is held, the file cannot be renamed, replaced or deleted, so the
// path the tools get keeps leading to it.
constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() { reset(); }
    void reset(HANDLE to = INVALID_HANDLE_VALUE) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = to;
    }
    HANDLE release() {
        HANDLE r = h;
        h = INVALID_HANDLE_VALUE;
        return r;
    }
};

// Opens the entry itself, not what a link at its place leads to; other reparse points (files
// kept in the cloud, for one) are opened as their data. True in `is_link` for a link or junction.
bool open_entry(const std::wstring& path, Handle& out, bool& is_link, DWORD& error) {
    out.reset(CreateFileW(path.c_str(), GENERIC_READ, SHARE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (out.h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    is_link = false;
    if (GetFileInformationByHandleEx(out.h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
            is_link = true;
            return true;
        }
        out.reset(CreateFileW(path.c_str(), GENERIC_READ, SHARE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
        if (out.h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<FileState> file_state(const std::string& path) {
    Handle h;
    h.reset(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.h == INVALID_HANDLE_VALUE) return std::nullopt;
    return state_of(h.h);
}

OpenedFile::Attempt OpenedFile::open(const std::string& path, const PlaceRule& allowed, std::string_view) {
    Attempt a;
    Handle h;
    bool is_link = false;
    DWORD error = 0;
    if (!open_entry(widen(path), h, is_link, error)) {
        a.error = error_text(error);
        return a;
    }
    if (is_link) {
        h.reset();
        // Where the link leads, links resolved all the way, asked of the system.
        Handle probe;
        probe.reset(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (probe.h == INVALID_HANDLE_VALUE) {
            a.error = error_text(GetLastError());
            return a;
        }
        const auto target = final_path(probe.h);
        if (!target) {
            a.error = error_text(GetLastError());
            return a;
        }
        probe.reset();
        if (!allowed(*target)) {
            a.outcome = Outcome::Refused;
            return a;
        }
        if (!open_entry(widen(*target), h, is_link, error)) {
            a.error = error_text(error);
            return a;
        }
        // The target turned into a link of its own since it was resolved.
        if (is_link) {
            a.outcome = Outcome::Refused;
            return a;
        }
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(h.h) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(h.h, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        a.outcome = Outcome::NotRegular;
        return a;
    }
    // What counts is where the opened file lies: a folder on the way may have been swapped.
    const auto place = final_path(h.h);
    if (!place) {
        a.error = "cannot tell where the opened file lies: " + error_text(GetLastError());
        return a;
    }
    if (!allowed(*place)) {
        a.outcome = Outcome::Refused;
        return a;
    }
    const auto state = state_of(h.h);
    FILETIME atime{}, mtime{};
    if (!state || !GetFileTime(h.h, nullptr, &atime, &mtime)) {
        a.error = error_text(GetLastError());
        return a;
    }
    std::shared_ptr<OpenedFile> f(new OpenedFile);
    f->native_ = reinterpret_cast<std::intptr_t>(h.release());
    f->opened_ = *state;
    f->times_ = {from_filetime(atime), from_filetime(mtime)};
    // Held without shared deletion, the file keeps this name while the object lives.
    f->tool_path_ = *place;
    a.outcome = Outcome::Opened;
    a.file = std::move(f);
    return a;
}

const std::string& OpenedFile::tool_path() const { return tool_path_; }

OpenedFile::~OpenedFile() {
    HANDLE h = reinterpret_cast<HANDLE>(native_);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
}

std::optional<FileState> OpenedFile::state_now() const { return state_of(reinterpret_cast<HANDLE>(native_)); }

}  // namespace zelvo::platform
