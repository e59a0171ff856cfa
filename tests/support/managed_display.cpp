#include "support/managed_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace zelvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// How long Xvfb and openbox may take to come up. Only a safety net: each is waited for until it
// says it is ready or it ends, and a machine loaded many times over may take minutes.
constexpr auto START_LIMIT = std::chrono::minutes(5);

// Starts `argv` with `display` as DISPLAY (none: unchanged) and the variables `extra` ("NAME=value")
// added, its output thrown away and its error output in `error_file` (none: thrown away too).
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keep_fd = -1,
            const std::string& error_file = "", const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) env_strings.emplace_back(*e);
    if (!display.empty()) env_strings.push_back("DISPLAY=" + display);
    env_strings.insert(env_strings.end(), extra.begin(), extra.end());
    std::vector<char*> env, args;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (error_file.empty())
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&fa, keep_fd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

int milliseconds_until(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

std::string how_it_ended(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string last_words(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 2000) text.erase(0, text.size() - 2000);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "" : ": " + text;
}

}  // namespace

ManagedDisplay::ManagedDisplay(int width, int height, int dpi) {
    // Xvfb picks a free display number itself and writes it to the pipe (-displayfd).
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-dpi", std::to_string(dpi),
                   "-nolisten", "tcp"},
                  "", fds[1]);
    close(fds[1]);
    if (xvfb_ < 0) {
        close(fds[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    // Xvfb writes the number once it takes clients; its end closes the pipe.
    std::string number;
    bool said = false;
    const auto xvfb_limit = Clock::now() + START_LIMIT;
    pollfd p{fds[0], POLLIN, 0};
    while (!said && Clock::now() < xvfb_limit) {
        const int ready = poll(&p, 1, milliseconds_until(xvfb_limit));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char c;
        const ssize_t got = read(fds[0], &c, 1);
        if (got == 1 && c != '\n') {
            number += c;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        said = got == 1;
        break;
    }
    close(fds[0]);
    if (!said || number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    if (!wait_for_window_manager()) {
        stop(wm_);
        if (error_.empty()) error_ = "openbox did not take the screen";
    }
    ok_ = error_.empty();
}

bool ManagedDisplay::wait_for_window_manager() {
    // openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK) as soon as it holds the
    // screen, well before it has read its settings and begun to take windows: a window shown in
    // between may never be taken. It runs its start-up command only once it is about to handle
    // windows, so that command tells when the screen is ready: it writes into a pipe of ours.
    std::string dir = (std::filesystem::temp_directory_path() / "zelvo-openbox-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error_ = "cannot make a folder for openbox's messages";
        return false;
    }
    const std::string ready_path = dir + "/ready", errors = dir + "/errors";
    // Opened for writing too, so that it never reads as ended before openbox's command writes.
    const int ready = mkfifo(ready_path.c_str(), 0600) == 0 ? ::open(ready_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)
                                                            : -1;
    if (ready >= 0)
        wm_ = spawn({"openbox", "--sm-disable", "--startup", "/bin/sh -c 'echo > \"$ZELVO_OPENBOX_READY\"'"}, name_,
                    -1, errors, {"ZELVO_OPENBOX_READY=" + ready_path});
    // Becomes readable when openbox ends (none on a kernel without it: then asked a few times a
    // second).
    const int wm_end = wm_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, wm_, 0)) : -1;

    bool started = false;
    std::string ended;
    const auto limit = Clock::now() + START_LIMIT;
    while (wm_ > 0) {
        char c;
        if (read(ready, &c, 1) == 1) {
            started = true;
            break;
        }
        int status = 0;
        if (waitpid(wm_, &status, WNOHANG) == wm_) {
            wm_ = -1;
            ended = how_it_ended(status);
            break;
        }
        if (Clock::now() >= limit) break;
        pollfd waits[2] = {{ready, POLLIN, 0}, {wm_end, POLLIN, 0}};
        const int wait_ms = wm_end >= 0 ? milliseconds_until(limit) : std::min(milliseconds_until(limit), 200);
        poll(waits, wm_end >= 0 ? 2 : 1, wait_ms);
    }
    if (wm_end >= 0) close(wm_end);
    if (ready >= 0) close(ready);
    if (ready < 0) error_ = "cannot make a pipe for openbox's start";
    else if (wm_ < 0 && ended.empty()) error_ = "cannot start openbox";
    else if (!ended.empty()) error_ = "openbox ended (" + ended + ") before it took the screen" + last_words(errors);
    else if (!started)
        error_ = "openbox did not take the screen within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(START_LIMIT).count()) + " s" +
                 last_words(errors);
    unlink(ready_path.c_str());
    unlink(errors.c_str());
    rmdir(dir.c_str());
    return started;
}

ManagedDisplay::~ManagedDisplay() {
    stop(wm_);
    stop(xvfb_);
}

DisplayEnv::DisplayEnv(const std::string& display) {
    if (const char* d = std::getenv("DISPLAY")) had_ = true, old_ = d;
    ::setenv("DISPLAY", display.c_str(), 1);
}

DisplayEnv::~DisplayEnv() {
    if (had_)
        ::setenv("DISPLAY", old_.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace zelvo::test
