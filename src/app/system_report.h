// The start-up system report: version, operating system and hardware, drives, install and tool
// paths, one program-logger record per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct OsInfo {
    std::string name;     // "Linux", "Windows"
    std::string release;  // kernel release, "10"
    std::string version;  // kernel build text, "10.0.19045"
    std::string machine;  // "x86_64", "AMD64"
};

struct RamInfo {
    std::optional<uint64_t> total_bytes;
    std::string error;  // why the query could not be made
};

struct DiskUsage {
    uint64_t total = 0;
    uint64_t free = 0;
};

// Where the report's facts come from; the program uses the system's, tests their own.
struct SystemProbe {
    std::function<std::optional<OsInfo>()> os;
    std::function<std::string()> processor;
    std::function<std::optional<unsigned>()> logical_cpus;
    std::function<RamInfo()> total_ram;
    std::function<std::vector<std::string>()> drives;
    // None when the drive is not ready, refuses access or does not answer in time.
    std::function<std::optional<DiskUsage>(const std::string& drive)> disk_usage;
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
