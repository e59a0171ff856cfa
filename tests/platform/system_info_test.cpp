/*
 * Checks how the platform layer describes a machine's display adapters, processor and operating
 * system. The adapter listing and the cpuinfo parser take their input as an argument, so made-up
 * device files and literal text give exact expected answers. graphics_adapter_names and
 * system_names take no argument and answer for the machine running the tests, so those checks ask
 * mostly for success and non-empty text, though Linux and 64 bits are required.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace zelvo::platform;
using zelvo::test::TempDir;
using zelvo::test::write_file;

TEST(GraphicsAdapters, DisplayControllersNamedByTheirMaker) {
    TempDir sys;
    struct Dev { const char* slot; const char* cls; const char* vendor; const char* device; } devs[] = {
        {"0000:03:00.0", "0x038000\n", "0x1002\n", "0x73bf\n"},  // AMD, other display class
        {"0000:00:02.0", "0x030000\n", "0x8086\n", "0x9a49\n"},  // Intel VGA
        {"0000:00:1f.3", "0x040300\n", "0x8086\n", "0xa0c8\n"},  // Intel audio: not a display
        {"0000:01:00.0", "0x030200\n", "0x10de\n", "0x2504\n"},  // NVIDIA 3D controller
        {"0000:04:00.0", "0x030000\n", "0x1af4\n", "0x1050\n"},  // a virtual one
        {"0000:05:00.0", nullptr, "0x10de\n", "0x1234\n"},       // no class file
    };
    for (auto& d : devs) {
        auto dir = sys / ("bus/pci/devices/" + std::string(d.slot));
        if (d.cls) write_file(dir / "class", d.cls);
        write_file(dir / "vendor", d.vendor);
        write_file(dir / "device", d.device);
    }
    // The order is by slot, not by creation: 00:02.0 is written second but comes first. The audio
    // device (class 0x04) and the device with no class file drop out, and an unlisted maker leaves
    // just the ids.
    std::vector<std::string> want = {
        "Intel display controller [8086:9a49]",
        "NVIDIA display controller [10de:2504]",
        "AMD display controller [1002:73bf]",
        "Display controller [1af4:1050]",
    };
    EXPECT_EQ(pci_display_adapters(sys.path().string()), want);
    EXPECT_TRUE(pci_display_adapters((sys / "missing").string()).empty());
}

TEST(GraphicsAdapters, ThisMachineAnswers) {
    auto r = graphics_adapter_names();
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(CpuModelName, TakesTheModelNameOrTheArmHardwareText) {
    // The first non-empty model name wins, with its line end stripped. Without one, capitalised
    // "Processor" goes before "Hardware"; the lower-case "processor" index is not taken as a name.
    struct Case { const char* cpuinfo; std::optional<std::string> want; } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
         "processor\t: 1\nmodel name\t: other\n",
         "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
        {"processor\t: 0\nProcessor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n",
         "ARMv7 Processor rev 4 (v7l)"},
        {"processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n\nHardware\t: Qualcomm\n", "Qualcomm"},
        {"processor\t: 0\nBogoMIPS\t: 108.00\n", std::nullopt},
        {"model name\t:\nmodel name\t: Second\r\n", "Second"},
        {"", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(cpu_model_name(c.cpuinfo), c.want) << c.cpuinfo;
}

TEST(SystemNames, DescribeThisMachine) {
    auto n = system_names();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->os_name, "Linux");
    EXPECT_FALSE(n->os_release.empty());
    EXPECT_FALSE(n->os_version.empty());
    EXPECT_FALSE(n->machine.empty());
    EXPECT_FALSE(n->processor.empty());
    EXPECT_EQ(n->word_bits, 64);
}
