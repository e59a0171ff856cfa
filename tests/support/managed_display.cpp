#include "support/managed_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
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

// Starts `argv` with `display` as DISPLAY (none: unchanged), its output thrown away and its error
// output in `error_file` (none: thrown away too).
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keep_fd = -1,
            const std::string& error_file = "") {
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

// Whether the root window names the window manager's check window, as an EWMH manager does once
// it manages the screen.
bool wm_announced(Display* d, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &items, &after, &data) == Success &&
                     type == XA_WINDOW && format == 32 && items == 1 && data &&
                     *reinterpret_cast<unsigned long*>(data) != 0;
    if (data) XFree(data);
    return got;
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
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) {
        error_ = "cannot open " + name_;
        return false;
    }
    // Told of every change to the root's properties from before openbox starts, so that its
    // announcement cannot slip by between a look and the wait.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(d, False);

    std::string errors = (std::filesystem::temp_directory_path() / "zelvo-openbox-XXXXXX").string();
    const int error_fd = mkstemp(errors.data());
    if (error_fd >= 0)
        close(error_fd);
    else
        errors.clear();
    wm_ = spawn({"openbox", "--sm-disable"}, name_, -1, errors);
    // Becomes readable when openbox ends (none on a kernel without it: then asked a few times a
    // second).
    const int wm_end = wm_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, wm_, 0)) : -1;

    bool announced = false;
    std::string ended;
    const auto limit = Clock::now() + START_LIMIT;
    while (wm_ > 0) {
        announced = wm_announced(d, check);
        if (announced) break;
        int status = 0;
        if (waitpid(wm_, &status, WNOHANG) == wm_) {
            wm_ = -1;
            ended = how_it_ended(status);
            break;
        }
        if (Clock::now() >= limit) break;
        // Events Xlib has read already would not wake the poll.
        bool changed = false;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            changed |= e.type == PropertyNotify && e.xproperty.atom == check;
        }
        if (changed) continue;
        pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {wm_end, POLLIN, 0}};
        const int wait_ms = wm_end >= 0 ? milliseconds_until(limit) : std::min(milliseconds_until(limit), 200);
        poll(waits, wm_end >= 0 ? 2 : 1, wait_ms);
    }
    if (wm_end >= 0) close(wm_end);
    XCloseDisplay(d);
    if (wm_ < 0 && ended.empty()) error_ = "cannot start openbox";
    else if (!ended.empty()) error_ = "openbox ended (" + ended + ") before it took the screen" + last_words(errors);
    else if (!announced)
        error_ = "openbox did not take the screen within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(START_LIMIT).count()) + " s" +
                 last_words(errors);
    if (!errors.empty()) unlink(errors.c_str());
    return announced;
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
