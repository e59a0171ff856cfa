// sleeper MS [--child] [--ready FILE]: sleeps MS milliseconds. Writes "pid N" on its output first;
// with --child it first starts another sleeper of its own, as tools start helpers, and writes
// "child N" as well. With --ready those lines also appear, all at once, in FILE.
#include <cstdlib>
#include <string>

#include "helper_io.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    DWORD ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    bool child = false;
    const wchar_t* ready = nullptr;
    for (int i = 2; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--child") child = true;
        else if (a == L"--ready" && i + 1 < argc) ready = argv[++i];
        else return 2;
    }
    std::string lines = "pid " + std::to_string(GetCurrentProcessId()) + "\n";
    if (child) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"sleeper " + std::to_wstring(ms);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
            return 3;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        lines += "child " + std::to_string(pi.dwProcessId) + "\n";
    }
    write_all(STD_OUTPUT_HANDLE, lines);
    if (ready) {
        std::wstring part = std::wstring(ready) + L".part";
        HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 4;
        DWORD put = 0;
        WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &put, nullptr);
        CloseHandle(h);
        if (!MoveFileExW(part.c_str(), ready, MOVEFILE_REPLACE_EXISTING)) return 4;
    }
    Sleep(ms);
    return 0;
}
