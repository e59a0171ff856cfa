// What the small child programs share: UTF-8 text and unbuffered writes to a standard handle.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

inline std::string utf8(std::wstring_view s) {
    if (s.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// False when the reader has gone.
inline bool write_all(DWORD which, std::string_view bytes) {
    HANDLE h = GetStdHandle(which);
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put == 0) return false;
        bytes.remove_prefix(put);
    }
    return true;
}
