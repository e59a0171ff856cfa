// memory [MB]: writes whether it runs in a job and the memory limit that job reports ("job 1
// limit N", N in bytes; 0 when the system reports none: Wine keeps job limits without reporting
// them) and, given MB, commits and touches that many megabytes, then writes "held MB" or, when
// the system refuses them, says so on its error output and ends with 3, as a tool that cannot
// have its memory does.
#include <cstdlib>
#include <string>

#include "helper_io.h"

int wmain(int argc, wchar_t** argv) {
    BOOL in_job = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    unsigned long long limit = 0;
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof info, nullptr) &&
        (info.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY))
        limit = info.ProcessMemoryLimit;
    if (!write_all(STD_OUTPUT_HANDLE, "job " + std::to_string(in_job ? 1 : 0) + " limit " + std::to_string(limit) + "\n"))
        return 2;
    if (argc < 2) return 0;
    const unsigned long long mb = std::wcstoull(argv[1], nullptr, 10);
    const SIZE_T bytes = static_cast<SIZE_T>(mb) << 20;
    char* p = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!p) {
        write_all(STD_ERROR_HANDLE, "refused: Cannot allocate memory\n");
        return 3;
    }
    for (SIZE_T i = 0; i < bytes; i += 4096) p[i] = 1;
    write_all(STD_OUTPUT_HANDLE, "held " + std::to_string(mb) + "\n");
    return 0;
}
