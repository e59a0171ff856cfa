#include "platform/child_session.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/win_child_startup.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

void close_handle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

}  // namespace

struct ChildSession::Impl {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // kills the tool and its helpers when closed, also when this program dies
    HANDLE in = nullptr;
    HANDLE out = nullptr, err = nullptr;
    std::thread out_reader, err_reader;
    std::mutex mutex;
    std::condition_variable arrived;
    std::string out_buf, err_buf;
    int open_streams = 0;

    // Pipes are read on threads of their own; read_until takes what has arrived.
    void drain(HANDLE pipe, std::string* into) {
        char buf[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) break;
            std::lock_guard<std::mutex> lock(mutex);
            into->append(buf, got);
            arrived.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --open_streams;
        arrived.notify_all();
    }

    void reap(bool force) {
        if (!process) return;
        close_handle(in);
        if (force) {
            if (!job || !TerminateJobObject(job, 1)) TerminateProcess(process, 1);
        }
        WaitForSingleObject(process, INFINITE);
        if (out_reader.joinable()) out_reader.join();
        if (err_reader.joinable()) err_reader.join();
        close_handle(out);
        close_handle(err);
        close_handle(process);
        close_handle(job);
        out_buf.clear();
        err_buf.clear();
    }
};

ChildSession::ChildSession() : impl_(std::make_unique<Impl>()) {}

ChildSession::~ChildSession() { kill(); }

bool ChildSession::running() const { return impl_->process != nullptr; }

std::optional<std::string> ChildSession::start(const std::string& program, const std::vector<std::string>& args) {
    if (running()) return "a child is already running";
    try {
        auto path = find_executable(program);
        if (!path) return "program not found: " + program;
        std::vector<std::string> argv{*path};
        argv.insert(argv.end(), args.begin(), args.end());
        std::wstring command_line = widen(windows_command_line(argv));

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE pipes[6] = {};
        auto close_all = [&] {
            for (HANDLE& h : pipes) close_handle(h);
        };
        // [0] child's input, [1] our end; [2] our output end, [3] child's; [4] ours, [5] child's.
        // A request fits the input pipe whole, so writing it does not wait for the child.
        if (!CreatePipe(&pipes[0], &pipes[1], &inherit, 1 << 20) || !CreatePipe(&pipes[2], &pipes[3], &inherit, 0) ||
            !CreatePipe(&pipes[4], &pipes[5], &inherit, 0)) {
            close_all();
            return "pipe: error " + std::to_string(GetLastError());
        }
        for (int ours : {1, 2, 4}) SetHandleInformation(pipes[ours], HANDLE_FLAG_INHERIT, 0);

        ChildStartup startup(pipes[0], pipes[3], pipes[5]);
        if (startup.error()) {
            close_all();
            return "attributes: error " + std::to_string(startup.error());
        }

        DWORD flags = get_creation_flags() | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
        PROCESS_INFORMATION pi{};
        std::wstring wpath = widen(*path);
        if (!CreateProcessW(wpath.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                            startup.info(), &pi)) {
            DWORD code = GetLastError();
            close_all();
            return "cannot start " + *path + ": error " + std::to_string(code);
        }
        Impl& s = *impl_;
        s.process = pi.hProcess;
        s.job = CreateJobObjectW(nullptr, nullptr);
        if (s.job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(s.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
            if (!AssignProcessToJobObject(s.job, s.process)) close_handle(s.job);
        }
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        close_handle(pipes[0]);
        close_handle(pipes[3]);
        close_handle(pipes[5]);
        s.in = pipes[1];
        s.out = pipes[2];
        s.err = pipes[4];
        s.open_streams = 2;
        try {
            s.out_reader = std::thread(&Impl::drain, &s, s.out, &s.out_buf);
            s.err_reader = std::thread(&Impl::drain, &s, s.err, &s.err_buf);
        } catch (const std::exception& e) {
            s.reap(true);
            return std::string("cannot read the output: ") + e.what();
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

bool ChildSession::write(std::string_view bytes, Clock::time_point deadline) {
    Impl& s = *impl_;
    // Requests fit the input pipe, so this does not wait on a child that does not read; the
    // deadline is kept by the caller's read, which kills the child.
    (void)deadline;
    while (!bytes.empty()) {
        if (!s.in) return false;
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(s.in, bytes.data(), chunk, &put, nullptr) || put == 0) return false;
        bytes.remove_prefix(put);
    }
    return true;
}

ChildSession::ReadResult ChildSession::read_until(std::string& out, std::string& err, const Complete& complete,
                                                  Clock::time_point deadline) {
    Impl& s = *impl_;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        out += s.out_buf;
        err += s.err_buf;
        s.out_buf.clear();
        s.err_buf.clear();
        if (complete(out, err)) return ReadResult::Complete;
        if (s.open_streams == 0) return ReadResult::Ended;
        if (Clock::now() >= deadline) return ReadResult::TimedOut;
        s.arrived.wait_until(lock, deadline);
    }
}

void ChildSession::close(std::string_view farewell, std::chrono::milliseconds grace) {
    Impl& s = *impl_;
    if (!s.process) return;
    bool ended = false;
    if (write(farewell, Clock::now() + grace)) {
        close_handle(s.in);
        ended = WaitForSingleObject(s.process, static_cast<DWORD>(grace.count())) == WAIT_OBJECT_0;
    }
    s.reap(!ended);
}

void ChildSession::kill() { impl_->reap(true); }

}  // namespace zelvo::platform
