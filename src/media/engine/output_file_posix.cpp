#include "media/engine/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "media/engine/flush_calls.h"
#include "platform/disk_events.h"

namespace zelvo {

namespace {

std::string errno_text(const std::string& what, const std::string& path, int e) {
    return what + " " + path + ": " + std::strerror(e);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool entry_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::int64_t> file_size_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

void remove_entry(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno == EISDIR) ::rmdir(path.c_str());
}

std::optional<TempOutput> TempOutput::create(const std::string& folder, const std::string& suffix, std::string* error) {
    std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = random_path(base, suffix);
        // Mode 0666 so the finished file gets the user's usual rights through the umask.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            return TempOutput(path);
        }
        if (errno != EEXIST) {
            if (error) *error = errno_text("cannot create a file in", folder, errno);
            return std::nullopt;
        }
    }
    if (error) *error = "cannot find a free temporary name in " + folder;
    return std::nullopt;
}

void TempOutput::discard() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        ::unlink((path_ + EXIFTOOL_TEMP_SUFFIX).c_str());
    }
    path_.clear();
}

bool TempOutput::flush_content(std::string* error) const {
    Fd f{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0 || (flush_calls::fsync(f.fd) != 0 && errno != EINVAL)) {
        if (error) *error = errno_text("cannot write out", path_, errno);
        return false;
    }
    return true;
}

bool TempOutput::move_over(const std::string& final_path, std::string* error) {
    if (::rename(path_.c_str(), final_path.c_str()) == 0) {
        path_.clear();
        return true;
    }
    if (error) *error = errno_text("cannot move the finished file to", final_path, errno);
    return false;
}

TempOutput::Publish TempOutput::publish(const std::string& final_path, std::string* error, bool durable) {
    if (path_.empty()) {
        if (error) *error = "nothing to publish";
        return Publish::Failed;
    }
    // The content reaches the disk before the file takes its real name: after a power cut a
    // finished name must never stand for an empty or short file, and a write error that the system
    // held back until now must fail the job rather than pass as a finished copy.
    if (!durable && !flush_content(error)) return Publish::Failed;
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0) {
        path_.clear();
        platform::note_disk_event(platform::DiskEvent::NameGiven, final_path);
        return Publish::Done;
    }
    int e = errno;
    if (e == EEXIST) return Publish::Taken;
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
        // The file system cannot refuse to replace in a rename; a hard link can.
        if (::link(path_.c_str(), final_path.c_str()) == 0) {
            discard();
            platform::note_disk_event(platform::DiskEvent::NameGiven, final_path);
            return Publish::Done;
        }
        e = errno;
        if (e == EEXIST) return Publish::Taken;
        if (e == EPERM || e == ENOTSUP || e == EMLINK) {
            // Neither exists here (some network and FUSE file systems). Test, then move: only a
            // file written into the same name in between could be replaced.
            if (entry_exists(final_path)) return Publish::Taken;
            if (::rename(path_.c_str(), final_path.c_str()) == 0) {
                path_.clear();
                platform::note_disk_event(platform::DiskEvent::NameGiven, final_path);
                return Publish::Done;
            }
            e = errno;
        }
    }
    if (error) *error = errno_text("cannot move the finished file to", final_path, e);
    return Publish::Failed;
}

bool flush_name(const std::string& path, std::string* error) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Fd f{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Some file systems cannot flush a folder (EINVAL); their names are as durable as they get.
    if (f.fd < 0 || (flush_calls::fsync(f.fd) != 0 && errno != EINVAL)) {
        if (error) *error = errno_text("cannot write out the folder", folder, errno);
        return false;
    }
    return true;
}

bool copy_file_contents(const std::string& from, const std::string& to, std::string* error) {
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (error) *error = errno_text("cannot open", from, errno);
        return false;
    }
    Fd out{::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW)};
    if (out.fd < 0) {
        if (error) *error = errno_text("cannot open", to, errno);
        return false;
    }
    bool fast = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n;
        if (fast) {
            n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
                fast = false;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (error) *error = errno_text("cannot copy to", to, errno);
                return false;
            }
            if (n == 0) break;
            continue;
        }
        n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = errno_text("cannot read", from, errno);
            return false;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                if (error) *error = errno_text("cannot write", to, errno);
                return false;
            }
            done += w;
        }
    }
    // Delayed allocation can still fail at close (a full disk over NFS, for one).
    int fd = std::exchange(out.fd, -1);
    if (::close(fd) != 0) {
        if (error) *error = errno_text("cannot write", to, errno);
        return false;
    }
    return true;
}

bool copy_permissions(const std::string& from, const std::string& to, std::string* error) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || ::chmod(to.c_str(), st.st_mode & 0777) != 0) {
        if (error) *error = errno_text("cannot copy the permissions to", to, errno);
        return false;
    }
    return true;
}

}  // namespace zelvo
