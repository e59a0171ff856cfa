/*
 * Answers the platform questions from the environment, /proc and POSIX calls, and reports failure
 * through empty results, false or 0. The folder functions build on each other: the instance lock
 * lives in the runtime folder, which falls back to the private temporary folder, and both pass the
 * same ownership and rights check. State that outlives a call is the cached temporary folder, the
 * held lock descriptors and the DPI hook, each guarded by a mutex or atomic.
 */
#include "platform/platform.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zelvo::platform {

// The error_code overload makes a failed read, such as /proc not being mounted, come back as none
// instead of an exception.
std::optional<std::string> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p.string();
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

namespace {
// The regular-file test is needed because folders carry the execute bit too, as the right to enter
// them. stat follows links, so a link to a program passes.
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
    // The default list serves only when PATH is unset; a PATH that is set but empty searches
    // nothing.
    std::string_view path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
        // Only absolute entries: an empty or relative one would mean the current folder.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate(dir);
        // "/usr/bin" and "/usr/bin/" both lead to "/usr/bin/name".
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
// lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 covers the
// rights of group and others: 0700 passes, 0750 leaves 050 and fails.
bool usable_private_dir(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
}  // namespace

std::optional<std::string> private_temp_dir() {
    static std::mutex mutex;
    static std::string cached_base;
    static std::optional<std::string> cached;
    std::lock_guard lock(mutex);
    std::string base = system_temp_dir();
    // The cached folder is checked again on each call, so one that was removed or opened to others
    // is not handed out, and a changed TMPDIR starts afresh.
    if (cached && cached_base == base && usable_private_dir(*cached)) return cached;
    cached.reset();
    std::string dir = base + "/zelvorant-" + std::to_string(::getuid());
    // mkdir fails if anything stands at the name, a link included, so success means the folder is
    // new. Only after a failure is the existing entry examined.
    if (::mkdir(dir.c_str(), 0700) == 0 || usable_private_dir(dir)) {
        cached = dir;
    } else {
        // Someone else's entry stands at that name: take a fresh, unguessable folder instead.
        std::string tmpl = dir + "-XXXXXX";
        // mkdtemp writes the chosen name over the X's in `tmpl` and creates the folder with mode
        // 0700. If it fails, `cached` stays empty and the next call tries again.
        if (::mkdtemp(tmpl.data())) cached = tmpl;
    }
    cached_base = base;
    return cached;
}

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

bool write_new_private_file(const std::string& path, std::string_view data) {
    // O_EXCL makes the open fail on any existing entry, so the unlinks below only ever follow a
    // file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data, so the loop goes on from `done`; an interrupted
        // call is repeated.
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // Some file systems report a failed write only at close, so an error here also counts as a
    // failed file.
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace zelvo::platform

#include <malloc.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/answer_within.h"
#include "platform/process.h"

namespace zelvo::platform {

// ---- Single instance ----

std::optional<std::string> runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/' && usable_private_dir(xdg)) return std::string(xdg);
    return private_temp_dir();
}

InstanceLock acquire_instance_lock(std::string_view name) {
    auto dir = runtime_dir();
    if (!dir) return InstanceLock::error;
    std::string path = *dir + "/" + instance_lock_file_name(name);
    // A file left by an earlier run is normal, as the lock counts and not the file's existence.
    // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
    // after this process ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::error;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        int e = errno;
        if (e == EINTR) continue;
        ::close(fd);
        return e == EWOULDBLOCK ? InstanceLock::already_exists : InstanceLock::error;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    static std::mutex mutex;
    static std::vector<int> held;
    std::lock_guard lock(mutex);
    held.push_back(fd);
    return InstanceLock::held;
}

// ---- Message box ----

namespace {
std::atomic<SystemDpiHook> system_dpi_hook{nullptr};
}  // namespace

void show_default_message_box(std::string_view title, std::string_view text, MessageIcon) {
    // Built as one string and written in one call, so output from other threads does not fall
    // between title and text.
    std::string line(title);
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void show_native_message_box(std::string_view title, std::string_view text, MessageIcon icon) {
    show_message_box(title, text, icon);
}

// ---- Process set-up ----

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

std::tm local_time(std::time_t t) {
    // Zeroed first, as localtime_r's result is not checked. It fills this local object rather than
    // a shared one, so threads can call it at the same time.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// ---- Display scale ----

bool make_process_dpi_aware() { return true; }

void set_system_dpi_hook(SystemDpiHook hook) { system_dpi_hook.store(hook); }

std::optional<double> system_dpi() {
    if (auto hook = system_dpi_hook.load()) return hook();
    return std::nullopt;
}

// ---- Memory and disk space ----

std::uint64_t total_physical_memory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes: 4194304 units of 4096 make 16 GiB. It is widened
    // before the multiplication so that a 32-bit product cannot overflow.
    return static_cast<std::uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

void return_large_blocks_to_system() {
#ifdef __GLIBC__
    // Setting the threshold also stops its growth with each freed block. The pools still keep up
    // to 32 MB free at their top, as they would by themselves: giving back and fetching again
    // every small block costs the photo path a sixth of its speed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

std::optional<DiskSpace> disk_space_now(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    DiskSpace d;
    // Both counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks reserved
    // for the superuser, which f_bfree would include.
    d.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    d.free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return d;
}

// ---- Folders ----

std::optional<std::string> home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home);
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving `found` null. pw_dir points
    // into `buf`, so it is copied into a string before returning.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> local_app_data_dir() {
    // A relative value is invalid by the base-directory rules and is ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state);
    // home_dir never returns an empty string, so back() is valid. A home of "/" gives
    // "/.local/state" without a doubled slash.
    if (auto home = home_dir()) return *home + (home->back() == '/' ? "" : "/") + ".local/state";
    return std::nullopt;
}

// ---- Opening a link ----

bool open_link(const std::string& url) {
    // This also ensures that the argument starts with "http", so xdg-open cannot take it for an
    // option.
    if (!is_openable_link(url)) return false;
    try {
        // Some handlers return only when the browser they started ends: wait a little for a
        // quick failure, then leave the handler to a thread of its own.
        return answer_within(std::chrono::seconds(5), [url] { return run_process("xdg-open", {url}).ok(); })
            .value_or(true);
    } catch (...) {
        return false;
    }
}

}  // namespace zelvo::platform
