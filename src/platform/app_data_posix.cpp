#include "platform/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zelvo::platform {

namespace {
std::optional<std::string> home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}
}  // namespace

std::optional<std::string> local_app_data_dir() {
    // A relative value is invalid by the XDG rules and would depend on the current folder.
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') return std::string(s);
    if (auto home = home_dir()) return *home + (home->back() == '/' ? "" : "/") + ".local/state";
    return std::nullopt;
}

}  // namespace zelvo::platform
