/*
 * Writes the start-up facts as a run of INFO records, asking the probe for each fact just before
 * its line is logged. A failed memory or disk query becomes text in its own line, and the report
 * goes on. Other exceptions leave write_report and are turned into one error record by
 * log_system_info; the lines logged before that stay.
 */
#include "base/system_report.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "base/constants.h"
#include "base/log.h"

namespace zelvo {

// Divides by 2^30, so 1610612736 bytes give "1.50". The largest 64-bit count needs 14 characters,
// well within the buffer.
std::string gib_text(uint64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / 1073741824.0);
    return buf;
}

namespace {

std::string exists_text(const SystemProbe& probe, const std::string& path) {
    return probe.exists(path) ? "True" : "False";
}

void write_report(const SystemProbe& probe) {
    log::Logger& lg = log::logger();
    lg.info(std::string(84, '='));
    lg.info("--- Zelvorant " + std::string(APP_VERSION) + " Startup ---");
    lg.info("Execution Mode: Frozen/EXE");
    lg.info("--- System Hardware ---");

    auto os = probe.names();
    // Without a system name the report stops here, after its first four lines: processor, memory,
    // drives and paths are not logged.
    if (!os) throw std::runtime_error("the operating system cannot be determined");
    lg.info("OS: " + os->os_name + " " + os->os_release + " (" + os->os_version + ") - " + std::to_string(os->word_bits) + "bit");
    lg.info("Machine: " + os->machine);
    lg.info("Processor: " + os->processor);
    auto cpus = probe.logical_cpus();
    lg.info("CPU Cores: " + (cpus ? std::to_string(*cpus) : std::string("Unknown")));

    std::string ram_info;
    // Caught here so that a failed query costs this line alone. A total of 0 is no exception and
    // prints as "0.00 GB".
    try {
        ram_info = gib_text(probe.total_memory()) + " GB";
    } catch (const std::exception& e) {
        ram_info = std::string("Error retrieving RAM (") + e.what() + ")";
    }
    lg.info("Total RAM: " + ram_info);

    lg.info("--- Storage Drives ---");
    for (const std::string& drive : probe.drives()) {
        std::optional<platform::DiskSpace> usage;
        // Tried per drive, so one that fails does not hide those after it. An exception and an
        // empty answer end in the same "Not Ready" line.
        try {
            usage = probe.disk_space(drive);
        } catch (const std::exception&) {
            usage.reset();
        }
        if (usage)
            lg.info("Drive " + drive + " - Total: " + gib_text(usage->total) + " GB | Free: " + gib_text(usage->free) + " GB");
        else
            lg.info("Drive " + drive + " - [Not Ready / Access Denied]");
    }

    lg.info("--- Application Paths ---");
    lg.info("Base Directory: " + BASE_DIR());
    lg.info("Tools Directory: " + TOOLS_DIR());
    // A missing tool is merely reported as "False" and does not stop the report.
    lg.info("ExifTool: " + EXIFTOOL_PATH() + " (Exists: " + exists_text(probe, EXIFTOOL_PATH()) + ")");
    lg.info("FFmpeg: " + FFMPEG_PATH() + " (Exists: " + exists_text(probe, FFMPEG_PATH()) + ")");
    lg.info("FFprobe: " + FFPROBE_PATH() + " (Exists: " + exists_text(probe, FFPROBE_PATH()) + ")");
}

}  // namespace

void log_system_info(const SystemProbe& probe) {
    try {
        write_report(probe);
    } catch (const std::exception& e) {
        log::logger().error(std::string("Error logging system info: ") + e.what());
    } catch (...) {
        log::logger().error("Error logging system info: unknown error");
    }
}

void log_system_info() { log_system_info(system_probe()); }

}  // namespace zelvo
