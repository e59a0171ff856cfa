/*
 * Opens the entry at a name and puts its handle through a chain of checks: kind of device, link,
 * folder, number of names, size. The first check that fails sets the outcome and the text, and the
 * handle is closed at the end. If all pass, the handle moves into a FileReader, which reads from
 * it and closes it when destroyed.
 */
#include "platform/file_reader.h"

#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

// The system allocates the text, so it is released with LocalFree once copied. System messages end
// in a line break, which is trimmed so that the reason can stand inside a sentence. A code without
// a text gives "error" and its number.
std::string system_reason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n ? narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

FileReader::Attempt FileReader::open(const std::string& path) {
    Attempt a;
    // The name's own entry, a link or junction included, is opened rather than what it leads to.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) a.outcome = Outcome::Missing;
        else a.error = system_reason(code);
        return a;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        a.outcome = Outcome::NotRegular;
        a.error = "it is a pipe or device, not a file";
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Tested before the folder bit: a junction carries both attributes and would otherwise be
        // reported as a folder.
        a.outcome = Outcome::NotRegular;
        a.error = "it is a link, not a file";
    } else if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A folder gets this far only because FILE_FLAG_BACKUP_SEMANTICS lets it be opened;
        // without the flag the open itself would fail.
        a.outcome = Outcome::NotRegular;
        a.error = "it is a folder, not a file";
    } else if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        a.error = system_reason(GetLastError());
    } else if (standard.NumberOfLinks > 1) {
        a.outcome = Outcome::NotRegular;
        a.error = MORE_THAN_ONE_NAME;
    } else if (!GetFileSizeEx(h, &size)) {
        a.error = system_reason(GetLastError());
    } else {
        a.outcome = Outcome::Opened;
        a.file.reset(new FileReader(reinterpret_cast<std::intptr_t>(h), size.QuadPart));
        return a;
    }
    // Only refusals and failures arrive here, since a successful open has returned with the reader
    // owning the handle.
    CloseHandle(h);
    return a;
}

FileReader::~FileReader() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::int64_t FileReader::read(char* buffer, std::size_t n, std::string* error) {
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. A plain cast would turn a
    // request for 4 GiB into 0 bytes, which a caller would take for the end of the file.
    const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, nullptr)) {
        if (error) *error = system_reason(GetLastError());
        return -1;
    }
    return got;
}

}  // namespace zelvo::platform
