#include "platform/platform.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zelvo::platform {

std::optional<std::string> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p.string();
}

namespace {
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::optional<std::string> find_executable(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string p(name);
        if (is_executable_file(p)) return p;
        return std::nullopt;
    }
    const char* path_env = std::getenv("PATH");
    std::string_view path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
        // Only absolute entries: an empty or relative one would mean the current folder.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate(dir);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace zelvo::platform

#include <fcntl.h>
#include <pwd.h>

#include <mutex>

namespace zelvo::platform {

std::string system_temp_dir() {
    const char* t = std::getenv("TMPDIR");
    if (t && *t == '/') return t;
    return "/tmp";
}

namespace {
bool usable_private_dir(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
}  // namespace

std::optional<std::string> private_temp_dir() {
    static std::mutex mutex;
    static std::optional<std::string> cached;
    std::lock_guard lock(mutex);
    if (cached && usable_private_dir(*cached)) return cached;
    std::string base = system_temp_dir();
    std::string dir = base + "/zelvorant-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) == 0 || usable_private_dir(dir)) {
        cached = dir;
        return cached;
    }
    // Someone else's entry stands at that name: take a fresh, unguessable folder instead.
    std::string tmpl = dir + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) {
        cached = tmpl;
        return cached;
    }
    return std::nullopt;
}

bool write_new_private_file(const std::string& path, std::string_view data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace zelvo::platform
