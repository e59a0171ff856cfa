#include "platform/spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace zelvo::platform {

pid_t spawn_child(const std::string& path, const std::vector<std::string>& args, int in, int out, int err,
                  std::uint64_t memory_limit, int* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const long max_fd = std::max(256L, sysconf(_SC_OPEN_MAX));

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }

    // fork rather than posix_spawn: only here can the child ask to die with the thread that
    // started it. Signals stay blocked until the child has reset every handler, so none of this
    // program's handlers runs in it; between fork and exec only async-signal-safe calls are made.
    sigset_t all, old_mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_mask);
    pid_t pid = fork();
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above: the signal would never come.
        if (getppid() != parent) _exit(127);
        int e = 0;
        // The report pipe is kept open (close-on-exec) above the three standard descriptors.
        int keep = report[1];
        if (keep <= 2) {
            keep = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
            if (keep < 0) _exit(127);
        }
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) e = errno;
        // The data limit rather than the address-space one: libraries, the address space that
        // malloc reserves for each thread's arena and guard pages count in the latter, so a tool
        // with many threads would hit it long before it holds that much memory.
        struct rlimit data {};
        if (!e && getrlimit(RLIMIT_DATA, &data) != 0) e = errno;
        if (!e) {
            const rlim_t want = memory_limit < RLIM_INFINITY ? static_cast<rlim_t>(memory_limit) : RLIM_INFINITY;
            if (data.rlim_max == RLIM_INFINITY || want < data.rlim_max) data.rlim_max = want;
            if (data.rlim_cur == RLIM_INFINITY || want < data.rlim_cur) data.rlim_cur = want;
            if (setrlimit(RLIMIT_DATA, &data) != 0) e = errno;
        }
        if (!e) {
            auto close_between = [max_fd](unsigned lo, unsigned hi) {
                if (lo > hi) return;
                if (syscall(SYS_close_range, lo, hi, 0u) == 0) return;
                for (long fd = lo; fd < max_fd && fd <= static_cast<long>(hi); ++fd) ::close(static_cast<int>(fd));
            };
            close_between(3u, static_cast<unsigned>(keep) - 1u);
            close_between(static_cast<unsigned>(keep) + 1u, ~0u);
        }
        if (!e) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argv[0], argv.data(), environ);
            e = errno;
        }
        ssize_t ignored = ::write(keep, &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *error = fork_errno;
        return -1;
    }
    setpgid(pid, pid);  // also from here, so a kill of the group never races the child's own call
    int child_errno = 0;
    ssize_t got;
    while ((got = ::read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *error = child_errno;
        return -1;
    }
    return pid;
}

}  // namespace zelvo::platform
