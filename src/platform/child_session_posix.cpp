/*
 * Runs one child over three pipes, with its process number and our pipe ends held in Impl for all
 * calls to share. start fills them; write and read_until use them in non-blocking mode, so that a
 * deadline or a cancel request can end a wait; close, kill and the destructor give them up. A
 * positive process number means a child not yet waited for, and a descriptor of -1 a closed
 * stream. Once the child is reaped, start may be called again.
 */
#include "platform/child_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/spawn_posix.h"

namespace zelvo::platform {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// How long one poll may sleep: the time left, cut to CANCEL_POLL so that a cancel request is
// noticed soon. A passed deadline gives 0, since a negative value would make poll wait for ever.
int poll_ms(ChildSession::Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildSession::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, CANCEL_POLL.count()));
}

}  // namespace

struct ChildSession::Impl {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    void reap(bool force) {
        if (pid <= 0) return;
        close_fd(in);
        // The signals go out before waitpid, while the number still belongs to this child; once
        // reaped, it could name another process. The negative number reaches the whole group, the
        // second call the child itself.
        if (force) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        close_fd(out);
        close_fd(err);
    }
};

ChildSession::ChildSession() : impl_(std::make_unique<Impl>()) {}

ChildSession::~ChildSession() { kill(); }

bool ChildSession::running() const { return impl_->pid > 0; }

std::optional<std::string> ChildSession::start(const std::string& program, const std::vector<std::string>& args,
                                               std::optional<std::uint64_t> memory_limit) {
    if (running()) return "a child is already running";
    auto path = find_executable(program);
    if (!path) {
        struct stat st {};
        // Only a program given with a slash is a path that can be checked; a bare name is just
        // reported as not found.
        bool exists = program.find('/') != std::string::npos && ::stat(program.c_str(), &st) == 0;
        return (exists ? "program is not an executable file: " : "program not found: ") + program;
    }
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        // Kept because the close calls may change errno.
        int e = errno;
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return std::string("pipe: ") + std::strerror(e);
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
        return std::string("pipe: ") + std::strerror(e);
    }

    int spawn_error = 0;
    // The child's ends are closed here right after the start. While this program still held a
    // write end, reading would never meet the end of the stream.
    pid_t pid = spawn_child(*path, args, in_pipe[0], out_pipe[1], err_pipe[1],
                            memory_limit.value_or(TOOL_MEMORY_LIMIT), &spawn_error);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]}) ::close(fd);
        return "cannot start " + *path + ": " + std::strerror(spawn_error);
    }
    impl_->pid = pid;
    impl_->in = in_pipe[1];
    impl_->out = out_pipe[0];
    impl_->err = err_pipe[0];
    // Only our ends change; the child's ends of the pipes stay blocking, as ordinary programs
    // expect.
    for (int fd : {impl_->in, impl_->out, impl_->err}) fcntl(fd, F_SETFL, O_NONBLOCK);
    return std::nullopt;
}

bool ChildSession::write(std::string_view bytes, Clock::time_point deadline) {
    Impl& s = *impl_;
    while (!bytes.empty()) {
        if (s.in < 0) return false;
        // A child that is gone must not end this program with SIGPIPE: the signal is held,
        // and taken back if the write raised it.
        sigset_t pipe_only, old;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
        ssize_t n = ::write(s.in, bytes.data(), bytes.size());
        int e = errno;
        if (n < 0 && e == EPIPE) {
            timespec zero{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && e == EINTR) continue;
        if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
            // Looked at only when the pipe is full, so bytes that fit are sent even after the
            // deadline. On false, part of the bytes may already have reached the child.
            if (Clock::now() >= deadline || ChildCancelScope::requested()) return false;
            pollfd p{s.in, POLLOUT, 0};
            poll(&p, 1, poll_ms(deadline));
            continue;
        }
        return false;
    }
    return true;
}

ChildSession::ReadResult ChildSession::read_until(std::string& out, std::string& err, const Complete& complete,
                                                  Clock::time_point deadline, std::size_t most_out) {
    Impl& s = *impl_;
    char buf[65536];
    for (;;) {
        // Asked before the other endings, so an answer that came together with the child's end or
        // the deadline still counts, as does one already in `out` at the call.
        if (complete(out, err)) return ReadResult::Complete;
        if (s.out < 0 && s.err < 0) return ReadResult::Ended;
        if (Clock::now() >= deadline) return ReadResult::TimedOut;
        if (ChildCancelScope::requested()) return ReadResult::Cancelled;
        pollfd fds[2];
        int n = 0;
        if (s.out >= 0) fds[n++] = {s.out, POLLIN, 0};
        if (s.err >= 0) fds[n++] = {s.err, POLLIN, 0};
        int pr = poll(fds, n, poll_ms(deadline));
        if (pr < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool is_out = fds[i].fd == s.out;
            // A reference, so that closing it below marks the session's own stream as closed and
            // the next round leaves it out of the poll.
            int& fd = is_out ? s.out : s.err;
            for (;;) {
                ssize_t got = ::read(fd, buf, sizeof buf);
                if (got > 0) {
                    if (!is_out) {
                        append_tail(err, std::string_view(buf, static_cast<size_t>(got)));
                        continue;
                    }
                    // With a limit of 100 and 90 bytes held, 20 more exceed the room of 10 and are
                    // dropped. The min keeps the subtraction from wrapping when `out` came in
                    // longer than the limit.
                    if (static_cast<size_t>(got) > most_out - std::min(most_out, out.size())) return ReadResult::TooLong;
                    out.append(buf, static_cast<size_t>(got));
                    continue;
                }
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                // The end of the stream or a real error closes this stream alone; the other is
                // read on until it closes too.
                close_fd(fd);
                break;
            }
        }
    }
}

void ChildSession::close(std::string_view farewell, std::chrono::milliseconds grace) {
    Impl& s = *impl_;
    if (s.pid <= 0) return;
    const auto deadline = Clock::now() + grace;
    // The farewell and the wait share one deadline. Closing the input then tells a child that
    // reads to the end that nothing more comes; if the farewell fails, the child is killed without
    // waiting.
    if (write(farewell, deadline)) {
        close_fd(s.in);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            int status = 0;
            pid_t got = waitpid(s.pid, &status, WNOHANG);
            if (got == s.pid) {
                // waitpid has already reaped the child, so the number is forgotten before a later
                // kill could signal a stranger.
                s.pid = -1;
                close_fd(s.out);
                close_fd(s.err);
                return;
            }
            if ((got < 0 && errno != EINTR) || Clock::now() >= deadline) break;
            std::this_thread::sleep_for(pause);
            // The pauses run 1, 2, 4, 8, 16 and then 20 ms: a quick end is seen quickly, a slow
            // one costs little.
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    s.reap(true);
}

// Does nothing when no child is left, so the destructor may follow close or an earlier kill.
void ChildSession::kill() { impl_->reap(true); }

}  // namespace zelvo::platform
