/*
 * Finds the folder from the environment alone, turning the UTF-16 value into UTF-8 and falling
 * back to the profile folder when the first variable gives nothing.
 */
#include "platform/app_data.h"

#include <windows.h>

#include <string>

namespace zelvo::platform {

namespace {
std::optional<std::string> env_utf8(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring w(n, L'\0');
    // The first call counts the ending null, this one does not: C:\a gives 5, then 4, and the
    // resize drops it.
    n = GetEnvironmentVariableW(name, w.data(), n);
    if (n == 0) return std::nullopt;
    w.resize(n);
    int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), len, nullptr, nullptr);
    return out;
}
}  // namespace

std::optional<std::string> local_app_data_dir() {
    if (auto v = env_utf8(L"LOCALAPPDATA")) return v;
    return env_utf8(L"USERPROFILE");
}

}  // namespace zelvo::platform
