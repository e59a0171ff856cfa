#include "support/managed_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace zelvo::test {

namespace {

// Starts `argv` with `display` as DISPLAY (none: unchanged) and its output thrown away.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keep_fd = -1) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) env_strings.emplace_back(*e);
    if (!display.empty()) env_strings.push_back("DISPLAY=" + display);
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
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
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
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 60000) > 0) {  // generous: a loaded machine starts Xvfb slowly
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    wm_ = spawn({"openbox", "--sm-disable"}, name_);
    if (wm_ < 0) {
        error_ = "cannot start openbox";
        return;
    }
    // openbox announces itself on the root window once it manages the screen; a loaded machine
    // may take a while to start it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        auto r = platform::run_process("xprop", {"-display", name_, "-root", "_NET_SUPPORTING_WM_CHECK"},
                                       {.timeout = std::chrono::seconds(30)});
        if (r.exited() && r.exit_code == 0 && r.out.find("window id") != std::string::npos) {
            ok_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "openbox did not take the screen";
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
