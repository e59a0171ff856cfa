/*
 * Gives the tests scratch folders, whole-file reads and writes, and bounded waits on files and
 * processes. Paths stay UTF-8 here and pass through `widen` right before they reach the system, so
 * emoji and CJK names work. The functions share no state, and each handle is closed in the
 * function that opened it. Failed file operations come back as false or none, while failing to
 * create a temporary folder aborts the test program.
 */
#include "win_test_support.h"

#include <filesystem>
#include <random>
#include <thread>

#include "platform/platform.h"

namespace zelvo::wintest {

using platform::widen;

std::string helper(std::string_view name) {
    std::string self = platform::executable_path().value_or("");
    // With "C:\t\run.exe" the last separator is at index 4, so five characters are kept. With no
    // separator, npos + 1 wraps to 0 and the prefix is empty.
    return self.substr(0, self.find_last_of("\\/") + 1) + "zelvo_" + std::string(name) + ".exe";
}

TempFolder::TempFolder() {
    std::random_device rd;
    for (;;) {
        path_ = platform::system_temp_dir() + "\\zelvo test \xf0\x9f\x93\xb7 \xe7\x85\xa7\xe7\x89\x87 " +
                std::to_string(rd());
        if (CreateDirectoryW(widen(path_).c_str(), nullptr)) return;
        // Only a name collision is worth another random number; other errors would repeat forever.
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Read-only files must be writable again before they can be removed.
    for (auto& e : std::filesystem::recursive_directory_iterator(widen(path_), ec)) {
        DWORD a = GetFileAttributesW(e.path().c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so it would pass the read-only test by
        // itself.
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(e.path().c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    }
    std::filesystem::remove_all(widen(path_), ec);
}

bool write_file(const std::string& path, std::string_view data) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr) && put == data.size();
    // CloseHandle comes first so that it runs even after a failed write.
    return CloseHandle(h) && ok;
}

std::optional<std::string> read_file(const std::string& path) {
    // Full sharing lets this open succeed while another process still holds the file open for
    // writing.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::optional<std::string> wait_for_file(const std::string& path, std::chrono::milliseconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (auto text = read_file(path)) return text;
        // Checked after the read, so even a zero wait tries once.
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool process_ends(unsigned long pid, std::chrono::milliseconds within) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = WaitForSingleObject(h, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

void end_process(unsigned long pid) {
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        TerminateProcess(h, 1);
        CloseHandle(h);
    }
}

unsigned long number_after(const std::string& text, std::string_view word) {
    std::string key = std::string(word) + " ";
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; ++at) {
        // Only a match at a line start counts: for "pid", "xpid 7\npid 42" skips index 1 and gives
        // 42 from index 7.
        if (at == 0 || text[at - 1] == '\n') return std::strtoul(text.c_str() + at + key.size(), nullptr, 10);
    }
    return 0;
}

}  // namespace zelvo::wintest
