#include "platform/opened_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace zelvo::platform {

namespace {

FileTime time_of(const struct timespec& ts) { return FileTime::from_parts(ts.tv_sec, ts.tv_nsec); }

FileState state_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), time_of(st.st_mtim)};
}

constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Where the system says the opened file lies now.
std::optional<std::string> place_of(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(self.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// Only plain characters of the suffix go into the name of our link.
std::string plain_suffix(std::string_view suffix) {
    if (suffix.size() < 2 || suffix.front() != '.') return "";
    for (size_t i = 1; i < suffix.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(suffix[i]))) return "";
    return std::string(suffix);
}

std::atomic<unsigned long> link_count{0};

}  // namespace

std::optional<FileState> file_state(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return state_of(st);
}

OpenedFile::Attempt OpenedFile::open(const std::string& path, const PlaceRule& allowed, std::string_view tool_suffix) {
    Attempt a;
    int fd = ::open(path.c_str(), OPEN_FLAGS);
    if (fd < 0 && errno == ELOOP) {
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real) {
                a.error = std::strerror(errno);
                return a;
            }
            const std::string target = real;
            std::free(real);
            if (!allowed(target)) {
                a.outcome = Outcome::Refused;
                return a;
            }
            // The target's own last part must not have turned into a link since it was resolved.
            fd = ::open(target.c_str(), OPEN_FLAGS);
            if (fd < 0 && errno == ELOOP) {
                a.outcome = Outcome::Refused;
                return a;
            }
        }
    }
    if (fd < 0) {
        a.error = std::strerror(errno);
        return a;
    }
    std::shared_ptr<OpenedFile> f(new OpenedFile);
    f->native_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        a.error = std::strerror(errno);
        return a;
    }
    if (!S_ISREG(st.st_mode)) {
        a.outcome = Outcome::NotRegular;
        return a;
    }
    // A folder on the way may have been swapped for a link between the check and the open: what
    // counts is where the opened file lies.
    const auto place = place_of(fd);
    if (!place) {
        a.error = std::string("cannot tell where the opened file lies: ") + std::strerror(errno);
        return a;
    }
    if (!allowed(*place)) {
        a.outcome = Outcome::Refused;
        return a;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f->opened_ = state_of(st);
    f->times_ = {time_of(st.st_atim), time_of(st.st_mtim)};

    f->tool_suffix_ = plain_suffix(tool_suffix);
    a.outcome = Outcome::Opened;
    a.file = std::move(f);
    return a;
}

const std::string& OpenedFile::tool_path() const {
    // The tools are other processes: they reach the descriptor through this process's entry in
    // /proc, by a link of ours in the private folder that carries the file's extension.
    std::call_once(tool_once_, [this] {
        const auto dir = private_temp_dir();
        if (!dir) {
            tool_error_ = "no private temporary folder for a link to the opened file";
            return;
        }
        const std::string target = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(native_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = *dir + "/input-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(link_count.fetch_add(1)) + tool_suffix_;
            if (::symlink(target.c_str(), candidate.c_str()) == 0) {
                link_ = tool_path_ = candidate;
                return;
            }
            if (errno != EEXIST) {
                tool_error_ = "cannot link to the opened file in " + *dir + ": " + std::strerror(errno);
                return;
            }
        }
        tool_error_ = "cannot find a free name for a link to the opened file in " + *dir;
    });
    return tool_path_;
}

OpenedFile::~OpenedFile() {
    if (!link_.empty()) ::unlink(link_.c_str());
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

std::optional<FileState> OpenedFile::state_now() const {
    struct stat st {};
    if (::fstat(static_cast<int>(native_), &st) != 0) return std::nullopt;
    return state_of(st);
}

}  // namespace zelvo::platform
