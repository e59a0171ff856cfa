// The start-up system report: version, operating system and hardware, drives, install and tool
// paths, one program-logger record per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelvo {

// Where the report's facts come from; the program uses the system's, tests their own. A function
// that throws stands for a system query that failed with an error.
struct SystemProbe {
    // None when the operating system's name cannot be found.
    std::function<std::optional<platform::SystemNames>()> names;
    std::function<std::optional<unsigned>()> logical_cpus;
    std::function<uint64_t()> total_memory;  // 0 when the system does not tell
    std::function<std::vector<std::string>()> drives;
    // None when the drive is not ready, refuses access or does not answer in time.
    std::function<std::optional<platform::DiskSpace>(const std::string& drive)> disk_space;
    std::function<bool(const std::string& path)> exists;
};

SystemProbe system_probe();

// "12.34" for a byte count in units of 2^30.
std::string gib_text(uint64_t bytes);

// Writes the report through the program logger; never fails: an error ends the report with one
// "Error logging system info: ..." record.
void log_system_info(const SystemProbe& probe);
void log_system_info();

}  // namespace zelvo
