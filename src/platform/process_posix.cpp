/*
 * Starts a child process with its output and error streams on two pipes, drains both until they
 * close, then collects the exit status. Time-out, cancel check and output cap can each cut this
 * short; the child's process group is then killed and the child is still waited for, so no zombie
 * stays behind. One result is filled along the way, and its flags decide at the end which reason
 * is reported. The cancel check runs on the calling thread, which the fallback to ChildCancelScope
 * needs because scopes are kept per thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/platform.h"
#include "platform/spawn_posix.h"

namespace zelvo::platform {

namespace {

// Owns one descriptor and closes it on every return path; close may be called repeatedly. A copy
// would close the same number twice, so it is handed on by reference.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::string errno_text(int e) { return std::strerror(e); }

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    ProcessResult result;
    auto path = find_executable(program);
    if (!path) {
        // Serves the message only: it tells a path that exists but cannot be run from one that is
        // not there. A bare name is not checked this way.
        struct stat st {};
        bool exists = program.find('/') != std::string::npos && ::stat(program.c_str(), &st) == 0;
        result.error = (exists ? "program is not an executable file: " : "program not found: ") + program;
        return result;
    }

    int out_pipe[2], err_pipe[2];
    // The close-on-exec flag is set as the pipe is made, so a child started by another thread at
    // that moment cannot inherit a write end and hold back the end of file.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        result.error = "pipe: " + errno_text(errno);
        return result;
    }
    Fd out_r{out_pipe[0]}, out_w{out_pipe[1]};
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.error = "pipe: " + errno_text(errno);
        return result;
    }
    Fd err_r{err_pipe[0]}, err_w{err_pipe[1]};

    Fd null_in{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    if (null_in.fd < 0) {
        result.error = "/dev/null: " + errno_text(errno);
        return result;
    }

    auto cancel = options.cancel ? options.cancel : std::function<bool()>(&ChildCancelScope::requested);
    if (cancel()) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }

    result.memory_limit = options.memory_limit.value_or(TOOL_MEMORY_LIMIT);
    int spawn_error = 0;
    pid_t pid = spawn_child(*path, args, null_in.fd, out_w.fd, err_w.fd, result.memory_limit, &spawn_error);
    // This process must give up its write ends: as long as it held one, the pipes would never
    // report end of file and the loop below would not finish.
    null_in.close();
    out_w.close();
    err_w.close();
    if (pid < 0) {
        result.error = "cannot start " + *path + ": " + errno_text(spawn_error);
        return result;
    }
    result.started = true;

    using clock = std::chrono::steady_clock;
    // Without a time-out the deadline is the largest time point, so the comparisons further down
    // need no special case.
    const auto deadline = options.timeout ? clock::now() + *options.timeout : clock::time_point::max();
    // Lets take read until the pipe is empty and stop there instead of blocking. The child's write
    // ends are separate and stay as they were.
    fcntl(out_r.fd, F_SETFL, O_NONBLOCK);
    fcntl(err_r.fd, F_SETFL, O_NONBLOCK);

    char buf[65536];
    // Reads what `src` holds without waiting, at most `budget` bytes; closes it at its end.
    auto take = [&](Fd& src, bool is_out, std::size_t budget) {
        while (src.fd >= 0 && budget > 0 && !result.output_capped) {
            ssize_t got = read(src.fd, buf, std::min(sizeof buf, budget));
            if (got > 0) {
                budget -= static_cast<std::size_t>(got);
                if (!is_out) {
                    append_tail(result.err, std::string_view(buf, static_cast<size_t>(got)));
                    continue;
                }
                result.out.append(buf, static_cast<size_t>(got));
                // Exactly max_output bytes are still allowed: with a cap of 10, the tenth byte
                // passes and the eleventh cuts the output back to 10 and stops the child.
                if (options.max_output && result.out.size() > *options.max_output) {
                    result.out.resize(*options.max_output);
                    result.output_capped = true;
                }
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            src.close();  // end of file or a read error
        }
    };
    int poll_error = 0;
    // Both pipes have to be drained together: a child blocked on a full error pipe would never
    // close its output. A closed pipe drops out of the poll set, which is rebuilt each round.
    while (out_r.fd >= 0 || err_r.fd >= 0) {
        pollfd fds[2];
        int n = 0;
        if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
        if (cancel()) {
            result.cancelled = true;
            break;
        }
        int wait_ms = static_cast<int>(CANCEL_POLL.count());
        if (options.timeout) {
            // The wait is the smaller of the time left and CANCEL_POLL: with 30 ms left it is 30,
            // with 5000 left it is 100. Less than a whole millisecond rounds to 0 and counts as
            // timed out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) {
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left, wait_ms));
        }
        int pr = poll(fds, n, wait_ms);
        if (pr < 0) {
            if (errno == EINTR) continue;
            // Without a way to drain the pipes the child could block on them forever.
            poll_error = errno;
            break;
        }
        for (int i = 0; i < n && !result.output_capped; ++i) {
            // A hang-up is handled like data, since the read that follows finds what is left and
            // then the end of file, which closes the descriptor.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool is_out = fds[i].fd == out_r.fd;
            take(is_out ? out_r : err_r, is_out, std::numeric_limits<std::size_t>::max());
        }
        if (result.output_capped) break;
    }

    int status = 0;
    int wait_error = 0;
    bool reaped = false;
    // A child may close its output and run on: the time-out and the cancel check still hold
    // while it is waited for.
    const bool stopped = result.timed_out || result.cancelled || result.output_capped || poll_error;
    if (!stopped) {
        // The pause doubles from 1 ms up to 32 and then stays at 50, so a child that ends promptly
        // is noticed quickly and a slow one costs little.
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                reaped = true;
                break;
            }
            if (got < 0 && errno != EINTR) break;
            if (clock::now() >= deadline) {
                result.timed_out = true;
                break;
            }
            if (cancel()) {
                result.cancelled = true;
                break;
            }
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(pause, deadline - clock::now()));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    if (!reaped) {
        if (result.timed_out || result.cancelled || result.output_capped || poll_error) {
            // The negative number reaches the whole group, helpers included; the second call
            // covers the child itself should the group not be found.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        // Collects the killed child. It is also reached when the polling waitpid failed, and then
        // fails again and leaves its reason in wait_error.
        for (;;) {
            if (waitpid(pid, &status, 0) == pid) break;
            if (errno != EINTR) {
                wait_error = errno;
                break;
            }
        }
    }
    // What the child wrote before it was stopped is kept: it lies in the pipes still. A helper
    // that left the child's group may write on, so no more than a pipe's worth is read.
    if (result.timed_out || result.cancelled) {
        // The budget keeps this last read finite even if a surviving helper goes on writing.
        take(out_r, true, sizeof buf);
        take(err_r, false, sizeof buf);
        result.output_capped = false;  // it was stopped for another reason
    }
    // The reasons for stopping come before the exit status, because a child killed here would
    // otherwise be reported as ended by a signal.
    if (result.timed_out) {
        result.error = "timed out";
    } else if (result.cancelled) {
        result.error = "cancelled";
    } else if (result.output_capped) {
        result.error = "stopped: its output passed " + std::to_string(*options.max_output) + " bytes";
    } else if (poll_error) {
        // No flag in the result stands for a failed poll, so the signal is set to keep exited()
        // and ok() false.
        result.signal = SIGKILL;
        result.error = "cannot read the output: " + errno_text(poll_error);
    } else if (wait_error) {
        // exit_code stays -1: never taken for success.
        result.error = "cannot learn how the program ended: " + errno_text(wait_error);
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.error = std::string("killed by signal ") + std::to_string(result.signal);
    }
    return result;
}

}  // namespace zelvo::platform
