// The peak resident memory of the calling process, for benchmarks run in child processes.
#pragma once

#include <cstdio>

namespace zelvo::bench {

// Peak resident memory of this process since it started, in kB (VmHWM: its own address space
// only; the rusage maximum would also carry the parent's peak across exec). -1 when unknown.
inline long peak_rss_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

}  // namespace zelvo::bench
