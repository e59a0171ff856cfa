// What starting a child with its three standard handles takes on Windows: an attribute list that
// lets it inherit exactly those handles, never the pipes of another child that a concurrent thread
// is starting, and the start-up record (hidden window) that names them. Included by the Windows
// sources only.
#pragma once

#ifdef _WIN32
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hidden_window.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace zelvo::platform {

class ChildStartup {
public:
    ChildStartup(HANDLE in, HANDLE out, HANDLE err) : inherited_{in, out, err} {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size)) {
            error_ = GetLastError();
            return;
        }
        attrs_ = attrs;
        if (!UpdateProcThreadAttribute(attrs_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_, sizeof inherited_,
                                       nullptr, nullptr)) {
            error_ = GetLastError();
            return;
        }
        si_.StartupInfo = get_startupinfo();
        si_.StartupInfo.cb = sizeof si_;
        si_.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si_.StartupInfo.hStdInput = in;
        si_.StartupInfo.hStdOutput = out;
        si_.StartupInfo.hStdError = err;
        si_.lpAttributeList = attrs_;
    }
    ~ChildStartup() {
        if (attrs_) DeleteProcThreadAttributeList(attrs_);
    }
    ChildStartup(const ChildStartup&) = delete;
    ChildStartup& operator=(const ChildStartup&) = delete;

    // 0 when ready; else the error code of the call that failed.
    DWORD error() const { return error_; }
    // For CreateProcessW, with EXTENDED_STARTUPINFO_PRESENT among the creation flags.
    STARTUPINFOW* info() { return &si_.StartupInfo; }

private:
    HANDLE inherited_[3];
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST attrs_ = nullptr;
    STARTUPINFOEXW si_{};
    DWORD error_ = 0;
};

// The limits of a child's job: it and every helper it starts are killed when the job's last
// handle closes, and each of them may commit at most `memory_limit` bytes (no limit for
// NO_MEMORY_LIMIT).
inline JOBOBJECT_EXTENDED_LIMIT_INFORMATION job_limits(std::uint64_t memory_limit) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (memory_limit != NO_MEMORY_LIMIT) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_limit);
    }
    return limits;
}

// Puts the suspended child `process` into a new job with job_limits(memory_limit), left in `job`.
// The reason when it cannot; `job` is then empty.
inline std::optional<std::string> limit_in_job(HANDLE process, std::uint64_t memory_limit, HANDLE& job) {
    job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return "cannot create its job (error " + std::to_string(GetLastError()) + ")";
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = job_limits(memory_limit);
    const char* step = nullptr;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        step = "cannot limit its memory";
    else if (!AssignProcessToJobObject(job, process))
        step = "cannot put it in its job";
    if (!step) return std::nullopt;
    const DWORD code = GetLastError();
    CloseHandle(job);
    job = nullptr;
    return std::string(step) + " (error " + std::to_string(code) + ")";
}

}  // namespace zelvo::platform
#endif
