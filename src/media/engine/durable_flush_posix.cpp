#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/engine/durable_rounds.h"
#include "media/engine/flush_calls.h"

namespace zelvo {

namespace flush_calls {
int (*syncfs)(int fd) = ::syncfs;
int (*fsync)(int fd) = ::fsync;
}  // namespace flush_calls

std::optional<std::uint64_t> file_system_id(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

int open_file_system(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Since Linux 5.8 syncfs reports the write errors of the whole file system that came after the
// handle was opened or last flushed.
bool flush_file_system(int handle) { return flush_calls::syncfs(handle) == 0; }

void close_file_system(int handle) { ::close(handle); }

}  // namespace zelvo
