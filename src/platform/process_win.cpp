/*
 * Runs one program on Windows and gathers its output, error text and exit code. The child is
 * created suspended, placed in a job that bounds its memory, and only then resumed. From there two
 * threads drain its pipes into the result while the calling thread waits in short slices, checking
 * for exit, time-out, cancellation and too much output. The readers write straight into the
 * result, so both are joined before the outcome is settled. A failure, or a standard exception on
 * the way, comes back as text in the result's error field.
 */
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win_child_startup.h"
#include "platform/win_text.h"

namespace zelvo::platform {

namespace {

// Owns one handle and closes it once, which is why copying is disabled. CreateFileW reports
// failure as INVALID_HANDLE_VALUE while CreatePipe and job handles use null; folding the first
// into null lets a single null test serve for all. After an early close() the destructor finds
// null and does nothing.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
};

std::string last_error_text(DWORD code) {
    wchar_t* buf = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
    // `buf`, hence the odd cast and the LocalFree below. A code without a message gives n == 0 and
    // falls back to the number, such as "error 1234".
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n ? narrow(std::wstring_view(buf, n)) : "error " + std::to_string(code);
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Reads a pipe to its end on a thread of its own, so both pipes drain together; past `cap` bytes
// it stops reading and raises `over`, and the child is stopped. The error stream keeps its tail.
void drain(HANDLE pipe, std::string* into, std::optional<std::size_t> cap, std::atomic<bool>* over, bool tail) {
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        // A failed read is the normal end here: once the last write end is closed and the pipe is
        // empty, ReadFile fails with a broken pipe.
        if (!ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) break;
        if (tail) {
            append_tail(*into, std::string_view(buf, got));
            continue;
        }
        into->append(buf, got);
        // Exactly `cap` bytes is still allowed. With a cap of 100, a total of 100 reads on, while
        // 101 is cut back to 100 and raises `over`.
        if (cap && into->size() > *cap) {
            into->resize(*cap);
            over->store(true);
            break;
        }
    }
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    ProcessResult result;
    try {
        auto path = find_executable(program);
        if (!path) {
            result.error = "program not found: " + program;
            return result;
        }
        std::vector<std::string> argv{*path};
        argv.insert(argv.end(), args.begin(), args.end());
        std::wstring command_line = widen(windows_command_line(argv));

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE out_r_raw = nullptr, out_w_raw = nullptr, err_r_raw = nullptr, err_w_raw = nullptr;
        if (!CreatePipe(&out_r_raw, &out_w_raw, &inherit, 0)) {
            result.error = "pipe: " + last_error_text(GetLastError());
            return result;
        }
        Handle out_r(out_r_raw), out_w(out_w_raw);
        if (!CreatePipe(&err_r_raw, &err_w_raw, &inherit, 0)) {
            result.error = "pipe: " + last_error_text(GetLastError());
            return result;
        }
        Handle err_r(err_r_raw), err_w(err_w_raw);
        // CreatePipe applied `inherit` to both ends of each pipe, but the child needs only the
        // write ends, so the read ends are made private to this process again.
        SetHandleInformation(out_r.h, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err_r.h, HANDLE_FLAG_INHERIT, 0);
        Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!null_in.h) {
            result.error = "NUL: " + last_error_text(GetLastError());
            return result;
        }

        auto cancel = options.cancel ? options.cancel : std::function<bool()>(&ChildCancelScope::requested);
        // Asked once before anything is started, so a call that is already cancelled creates no
        // process; the wait loop below asks again after each slice.
        if (cancel()) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }

        // The attribute list points into this object, so it has to stay alive until CreateProcessW
        // has returned.
        ChildStartup startup(null_in.h, out_w.h, err_w.h);
        if (startup.error()) {
            result.error = "attributes: " + last_error_text(startup.error());
            return result;
        }

        // CREATE_SUSPENDED keeps the child from running, and so from starting a helper outside the
        // job, before limit_in_job has taken hold. EXTENDED_STARTUPINFO_PRESENT makes Windows read
        // the attribute list behind the start-up record.
        DWORD flags = get_creation_flags() | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
        PROCESS_INFORMATION pi{};
        std::wstring wpath = widen(*path);
        // CreateProcessW may write into the command line, so it gets the string's own mutable
        // buffer. Handle inheritance must be TRUE for the handle list to work; the list then
        // narrows it to the three standard handles.
        if (!CreateProcessW(wpath.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                            startup.info(), &pi)) {
            result.error = "cannot start " + *path + ": " + last_error_text(GetLastError());
            return result;
        }
        Handle process(pi.hProcess), thread(pi.hThread);
        // A job holds the tool and every helper it starts, so a time-out ends them all; since
        // this program holds the job's only handle, they end with it however it ends; and it
        // holds each of them to the memory ceiling. A tool is not run without it.
        result.memory_limit = options.memory_limit.value_or(TOOL_MEMORY_LIMIT);
        Handle job;
        if (auto why = limit_in_job(process.h, result.memory_limit, job.h)) {
            // The child is still suspended at this point, so it ends without having run any of its
            // own code.
            TerminateProcess(process.h, 1);
            WaitForSingleObject(process.h, INFINITE);
            result.error = "cannot start " + *path + ": " + *why;
            return result;
        }
        ResumeThread(thread.h);
        result.started = true;
        // The child has its own copies by now. If this process kept its write ends open, the
        // readers would never see the end of the pipes and the joins below would hang.
        out_w.close();
        err_w.close();
        null_in.close();

        auto stop = [&] {
            // Ending the whole job also ends helpers that hold copies of the write ends, which
            // lets the readers finish. The child alone is ended if the job cannot be.
            if (!job.h || !TerminateJobObject(job.h, 1)) TerminateProcess(process.h, 1);
            WaitForSingleObject(process.h, INFINITE);
        };
        std::thread out_reader, err_reader;
        std::atomic<bool> out_over{false}, err_over{false};
        try {
            out_reader = std::thread(drain, out_r.h, &result.out, options.max_output, &out_over, false);
            err_reader = std::thread(drain, err_r.h, &result.err, std::nullopt, &err_over, true);
        } catch (const std::exception& e) {
            // Without a reader the child could block on a full pipe forever.
            stop();
            // The first thread may be running when creating the second one throws, and destroying
            // a joinable std::thread would terminate this program.
            if (out_reader.joinable()) out_reader.join();
            result.exit_code = 1;
            result.error = std::string("cannot read the output: ") + e.what();
            return result;
        }
        using clock = std::chrono::steady_clock;
        const auto deadline = options.timeout ? clock::now() + *options.timeout : clock::time_point::max();
        for (;;) {
            long long slice = CANCEL_POLL.count();
            if (options.timeout) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
                // Waits no longer than the time left: with 30 ms to go and a longer poll interval,
                // the slice is 30. A deadline already past gives a negative value, raised to 0.
                slice = std::clamp<long long>(left, 0, slice);
            }
            // The exit is tested before the deadline, so a child that finishes within the last
            // slice counts as finished, not as timed out.
            if (WaitForSingleObject(process.h, static_cast<DWORD>(slice)) != WAIT_TIMEOUT) break;
            if (options.timeout && clock::now() >= deadline) {
                result.timed_out = true;
                stop();
                break;
            }
            if (cancel()) {
                result.cancelled = true;
                stop();
                break;
            }
            // The output reader has stopped reading by now, so the child could block on a full
            // pipe if it were left running.
            if (out_over.load()) {
                stop();
                break;
            }
        }
        out_reader.join();
        // Read only after the join: the child may have exited with output still in the pipe, and
        // the reader can pass the cap while draining that rest.
        result.output_capped = out_over.load();
        err_reader.join();

        DWORD code = 0;
        // The exit code is asked for last because a child ended by stop() carries the code 1 given
        // there, not one of its own. If a time-out and the cap coincide, both flags are set and
        // the error names the time-out.
        if (result.timed_out) {
            result.error = "timed out";
        } else if (result.cancelled) {
            result.error = "cancelled";
        } else if (result.output_capped) {
            result.error = "stopped: its output passed " + std::to_string(*options.max_output) + " bytes";
        } else if (GetExitCodeProcess(process.h, &code)) {
            result.exit_code = static_cast<int>(code);
        } else {
            result.error = "exit code: " + last_error_text(GetLastError());
        }
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

}  // namespace zelvo::platform
