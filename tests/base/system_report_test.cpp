/*
 * Checks the startup report line by line, with the machine's facts supplied by a probe made of
 * replaceable functions. log_system_info calls these functions and writes the log, which the tests
 * capture and compare. Failure cases start from the same fake probe and replace single functions,
 * to show which failures alter one line and which end the report. The last test uses the real
 * probe and expects a Linux machine.
 */
#include "base/system_report.h"

#include <gtest/gtest.h>

#include "base/constants.h"
#include "support/log_capture.h"

using namespace zelvo;

namespace {

// Builds a new probe on every call, so a test can replace functions without affecting another
// case.
SystemProbe fake_probe() {
    SystemProbe p;
    p.names = [] {
        platform::SystemNames n;
        n.os_name = "Linux";
        n.os_release = "6.1.0-18-amd64";
        n.os_version = "#1 SMP Debian 6.1.76-1";
        n.machine = "x86_64";
        n.processor = "Test CPU @ 3.00GHz";
        n.word_bits = 64;
        return std::optional<platform::SystemNames>(n);
    };
    p.logical_cpus = [] { return std::optional<unsigned>(8); };
    // 25 GiB plus half a GiB, which the report shows as 25.50 GB.
    p.total_memory = [] { return uint64_t(25) * 1073741824 + 536870912; };
    p.drives = [] { return std::vector<std::string>{"/", "/home/user", "/mnt/nas"}; };
    p.disk_space = [](const std::string& d) -> std::optional<platform::DiskSpace> {
        // A quarter of a GiB is free, so the line shows 0.25 GB.
        if (d == "/") return platform::DiskSpace{uint64_t(100) * 1073741824, uint64_t(1073741824) / 4};
        if (d == "/home/user") return platform::DiskSpace{uint64_t(500) * 1073741824, 0};
        return std::nullopt;  // a dead network mount
    };
    // One tool is present and the others are not, so the report has to print both True and False.
    p.exists = [](const std::string& path) { return path == EXIFTOOL_PATH(); };
    return p;
}

}  // namespace

TEST(GibText, TwoDecimalsInUnitsOfTwoToTheThirty) {
    EXPECT_EQ(gib_text(0), "0.00");
    EXPECT_EQ(gib_text(1073741824), "1.00");
    // Multiplied before it is divided, and in 64 bits: 3221225472 / 2 = 1610612736 bytes, or 1.50
    // units.
    EXPECT_EQ(gib_text(uint64_t(1073741824) * 3 / 2), "1.50");
    // 16 TiB is 16 x 1024 = 16384 GiB. The cast on the first factor keeps the product from
    // overflowing an int.
    EXPECT_EQ(gib_text(uint64_t(16) * 1024 * 1024 * 1024 * 1024), "16384.00");
}

TEST(SystemReport, LinesInOrder) {
    test::LogCapture log;
    log_system_info(fake_probe());
    std::vector<std::string> expected = {
        std::string(84, '='),
        "--- Zelvorant v1.0.0 Startup ---",
        "Execution Mode: Frozen/EXE",
        "--- System Hardware ---",
        "OS: Linux 6.1.0-18-amd64 (#1 SMP Debian 6.1.76-1) - 64bit",
        "Machine: x86_64",
        "Processor: Test CPU @ 3.00GHz",
        "CPU Cores: 8",
        "Total RAM: 25.50 GB",
        "--- Storage Drives ---",
        "Drive / - Total: 100.00 GB | Free: 0.25 GB",
        "Drive /home/user - Total: 500.00 GB | Free: 0.00 GB",
        "Drive /mnt/nas - [Not Ready / Access Denied]",
        "--- Application Paths ---",
        "Base Directory: " + BASE_DIR(),
        "Tools Directory: " + TOOLS_DIR(),
        "ExifTool: " + EXIFTOOL_PATH() + " (Exists: True)",
        "FFmpeg: " + FFMPEG_PATH() + " (Exists: False)",
        "FFprobe: " + FFPROBE_PATH() + " (Exists: False)",
    };
    // Compares the whole list, so an extra, missing or moved line fails too.
    EXPECT_EQ(log.messages(), expected);
    // A drive that is not ready is still reported as Info, not as a warning.
    for (auto& r : log.records()) EXPECT_EQ(r.level, log::Level::Info);
}

TEST(SystemReport, FailuresChangeOnlyTheirLineOrEndTheReport) {
    {
        auto p = fake_probe();
        // Zero is printed as an ordinary amount, whereas an absent CPU count turns into "Unknown".
        p.total_memory = [] { return uint64_t(0); };
        p.logical_cpus = [] { return std::optional<unsigned>(); };
        p.drives = [] { return std::vector<std::string>{}; };
        test::LogCapture log;
        log_system_info(p);
        auto m = log.messages();
        EXPECT_TRUE(log.contains("Total RAM: 0.00 GB"));
        EXPECT_TRUE(log.contains("CPU Cores: Unknown"));
        // No drive qualifies: the heading is followed by the paths at once.
        auto it = std::find(m.begin(), m.end(), "--- Storage Drives ---");
        ASSERT_NE(it, m.end());
        EXPECT_EQ(*(it + 1), "--- Application Paths ---");
    }
    {
        auto p = fake_probe();
        // An exception from the memory function puts its text on the RAM line. One from disk_space
        // gives the same line as a drive without an answer.
        p.total_memory = []() -> uint64_t { throw std::runtime_error("no memory facility"); };
        p.disk_space = [](const std::string&) -> std::optional<platform::DiskSpace> { throw std::runtime_error("boom"); };
        test::LogCapture log;
        log_system_info(p);
        EXPECT_TRUE(log.contains("Total RAM: Error retrieving RAM (no memory facility)"));
        EXPECT_TRUE(log.contains("Drive / - [Not Ready / Access Denied]"));
        // The same 19 lines as in the full report: both failures replaced text and dropped
        // nothing.
        EXPECT_EQ(log.messages().size(), 19u);
    }
    {
        auto p = fake_probe();
        // Without the system's names the report stops after the hardware heading: four lines, then
        // the error as the fifth.
        p.names = [] { return std::optional<platform::SystemNames>(); };
        test::LogCapture log;
        log_system_info(p);
        auto m = log.messages();
        ASSERT_EQ(m.size(), 5u);
        EXPECT_EQ(m[3], "--- System Hardware ---");
        EXPECT_EQ(m[4], "Error logging system info: the operating system cannot be determined");
        EXPECT_EQ(log.records()[4].level, log::Level::Error);
    }
}

TEST(SystemReport, ThisMachine) {
    auto probe = system_probe();
    auto drives = probe.drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0], "/");
    auto root = probe.disk_space("/");
    ASSERT_TRUE(root);
    EXPECT_GT(root->total, 0u);
    EXPECT_FALSE(probe.disk_space("/no/such/folder"));

    test::LogCapture log;
    log_system_info();
    auto m = log.messages();
    // The full report has 19 lines with three drives, so a machine with one drive gives 17. The
    // fixed indexes below rely on that.
    ASSERT_GE(m.size(), 17u);
    EXPECT_TRUE(m[4].starts_with("OS: Linux ")) << m[4];
    EXPECT_TRUE(m[4].ends_with(") - 64bit")) << m[4];
    EXPECT_FALSE(m[6].substr(std::string("Processor: ").size()).empty());
    EXPECT_TRUE(m[8].starts_with("Total RAM: ") && m[8].ends_with(" GB")) << m[8];
    // Compares the total but not the free space, which can change between the two readings.
    EXPECT_TRUE(m[10].starts_with("Drive / - Total: " + gib_text(root->total) + " GB | Free: ")) << m[10];
    // Needs FFprobe to be installed at its expected path on the machine that runs the test.
    EXPECT_EQ(m.back(), "FFprobe: " + FFPROBE_PATH() + " (Exists: True)");
}
