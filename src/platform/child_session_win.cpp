#include "platform/child_session.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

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

// What the session shares with the two threads that read its pipes. Each thread owns its pipe and
// keeps this alive until it has read the pipe to its end, so the session never waits for a thread
// to end: a session closed as its own thread ends (under the system's loader lock) could not.
struct Streams {
    std::mutex mutex;
    std::condition_variable arrived;
    std::string out, err;
    int open = 2;
    // How much more of the standard output the waiting reader takes; what passes it is dropped,
    // and the reader told, so a child that writes without end cannot fill this program's memory.
    std::size_t out_room = std::numeric_limits<std::size_t>::max();
    bool out_over = false;
};

struct Reader {
    std::shared_ptr<Streams> streams;
    HANDLE pipe;
    std::string Streams::*into;
};

DWORD WINAPI drain(void* param) {
    std::unique_ptr<Reader> r(static_cast<Reader*>(param));
    Streams& s = *r->streams;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(r->pipe, buf, sizeof buf, &got, nullptr) || got == 0) break;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (r->into == &Streams::err) {
            append_tail(s.err, std::string_view(buf, got));
        } else if (got > s.out_room - std::min(s.out_room, s.out.size())) {
            s.out_over = true;
        } else {
            s.out.append(buf, got);
        }
        s.arrived.notify_all();
    }
    CloseHandle(r->pipe);
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.open;
    s.arrived.notify_all();
    return 0;
}

}  // namespace

struct ChildSession::Impl {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // kills the tool and its helpers when closed, also when this program dies
    HANDLE in = nullptr;
    std::shared_ptr<Streams> streams;

    // Reads `pipe`, which it then owns, on a thread of its own; false when no thread can be
    // started (the pipe is then closed).
    bool read_on_thread(HANDLE pipe, std::string Streams::*into) {
        auto reader = std::make_unique<Reader>(Reader{streams, pipe, into});
        HANDLE thread = CreateThread(nullptr, 0, drain, reader.get(), 0, nullptr);
        if (!thread) {
            CloseHandle(pipe);
            std::lock_guard<std::mutex> lock(streams->mutex);
            --streams->open;
            return false;
        }
        reader.release();
        CloseHandle(thread);
        return true;
    }

    void reap(bool force) {
        if (!process) return;
        close_handle(in);
        if (force) {
            if (!job || !TerminateJobObject(job, 1)) TerminateProcess(process, 1);
        }
        WaitForSingleObject(process, INFINITE);
        close_handle(process);
        close_handle(job);
        streams.reset();
    }
};

ChildSession::ChildSession() : impl_(std::make_unique<Impl>()) {}

ChildSession::~ChildSession() { kill(); }

bool ChildSession::running() const { return impl_->process != nullptr; }

std::optional<std::string> ChildSession::start(const std::string& program, const std::vector<std::string>& args,
                                               std::optional<std::uint64_t> memory_limit) {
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
        if (auto why = limit_in_job(pi.hProcess, memory_limit.value_or(TOOL_MEMORY_LIMIT), impl_->job)) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, INFINITE);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
            close_all();
            return "cannot start " + *path + ": " + *why;
        }
        Impl& s = *impl_;
        s.process = pi.hProcess;
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        close_handle(pipes[0]);
        close_handle(pipes[3]);
        close_handle(pipes[5]);
        s.in = pipes[1];
        s.streams = std::make_shared<Streams>();
        bool reading = s.read_on_thread(pipes[2], &Streams::out);
        reading = s.read_on_thread(pipes[4], &Streams::err) && reading;
        if (!reading) {
            DWORD code = GetLastError();
            s.reap(true);
            return "cannot read the output: error " + std::to_string(code);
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
                                                  Clock::time_point deadline, std::size_t most_out) {
    if (!impl_->streams) return ReadResult::Ended;
    Streams& s = *impl_->streams;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        const bool over = s.out_over || s.out.size() > most_out - std::min(most_out, out.size());
        if (!over) out += s.out;
        append_tail(err, s.err);
        s.out.clear();
        s.err.clear();
        s.out_over = false;
        // What arrives while nobody waits is the start of the next answer.
        s.out_room = most_out;
        if (over) return ReadResult::TooLong;
        if (complete(out, err)) return ReadResult::Complete;
        if (s.open == 0) return ReadResult::Ended;
        if (Clock::now() >= deadline) return ReadResult::TimedOut;
        if (ChildCancelScope::requested()) return ReadResult::Cancelled;
        s.out_room = most_out - out.size();
        s.arrived.wait_until(lock, std::min(deadline, Clock::now() + CANCEL_POLL));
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
