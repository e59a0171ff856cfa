#include "base/diagnostic_log.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "platform/platform.h"

namespace zelvo {

std::string log_filename(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    const std::tm tm = platform::local_time(t);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &tm);
    return std::string("Zelvorant_Debug_") + date + ".log";
}

std::optional<std::string> log_folder() {
    auto base = platform::local_app_data_dir();
    if (!base) return std::nullopt;
    return join_path(*base, "Zelvorant");
}

namespace {
bool make_folder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    // create_directories is content with an existing entry only when it is a folder (or a link to one).
    return std::filesystem::is_directory(dir, ec);
}

bool has_stdout() {
#ifdef _WIN32
    return _get_osfhandle(1) >= 0;  // a windowed program has no console
#else
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
}

int open_for_append(const std::string& path) {
    int flags = O_WRONLY | O_APPEND | O_CREAT;
#ifdef O_CLOEXEC
    flags |= O_CLOEXEC;
#endif
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;  // never through a link planted at the file's name
#endif
    return ::open(path.c_str(), flags, 0644);
}
}  // namespace

LogSetup setup_crash_logging() {
    const std::string name = log_filename(std::chrono::system_clock::now());
    // Asked before the file is opened: with standard output closed, the file would take its number.
    const bool stdout_open = has_stdout();

    std::string path;
    if (auto dir = log_folder(); dir && make_folder(*dir)) {
        path = join_path(*dir, name);
    } else {
        // The shared temporary folder is open to every user: the file goes into our private one.
        auto tmp = platform::private_temp_dir();
        if (!tmp) return {std::nullopt, "no temporary folder"};
        path = join_path(*tmp, name);
    }

    int fd = open_for_append(path);
    if (fd < 0) return {std::nullopt, path + ": " + std::strerror(errno)};

    auto file = std::make_shared<log::FdHandler>(fd, true);
    std::shared_ptr<log::Handler> out;
    if (stdout_open)
        out = std::make_shared<log::FdHandler>(STDOUT_FILENO, false);
    else
        out = std::make_shared<log::NullHandler>();

    log::Logger& root = log::root_logger();
    root.clear_handlers();
    root.set_level(log::Level::Info);
    root.add_handler(file);
    root.add_handler(out);
    return {path, ""};
}

}  // namespace zelvo
