/*
 * Describes the machine on Linux from what the kernel exposes: PCI entries in sysfs for graphics
 * adapters, uname for the system, /proc/cpuinfo for the processor. Adapters are picked by PCI
 * class and labelled with a maker, where known, and their ids, so no driver or outside tool is
 * asked. The sysfs root is a parameter of the scan, which can therefore run on any directory tree
 * of the same shape.
 */
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace zelvo::platform {

namespace {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<unsigned long> read_hex_file(const std::filesystem::path& path) {
    auto text = read_small_file(path);
    if (!text) return std::nullopt;
    try {
        size_t used = 0;
        // Base 16 accepts the "0x" prefix and parsing stops at the trailing newline, so
        // "0x030000\n" gives 0x030000. Text without a number throws and becomes an empty result.
        unsigned long v = std::stoul(*text, &used, 16);
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::string hex4(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04lx", v & 0xffff);
    return buf;
}

}  // namespace

std::vector<std::string> pci_display_adapters(const std::string& sysfs_root) {
    namespace fs = std::filesystem;
    std::vector<fs::path> devices;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(sysfs_root) / "bus/pci/devices", ec), end; !ec && it != end;
         it.increment(ec))
        devices.push_back(it->path());
    // Directory order is unspecified; sorting by path keeps the list the same from call to call.
    std::sort(devices.begin(), devices.end());

    std::vector<std::string> names;
    for (const auto& dev : devices) {
        auto cls = read_hex_file(dev / "class");
        // The top byte of the 24-bit class is the base class: 0x030200 >> 16 is 0x03, whatever the
        // subclass.
        if (!cls || (*cls >> 16) != 0x03) continue;  // not a display controller
        // An unreadable id becomes 0 and prints as "0000", so the adapter is still listed.
        unsigned long vendor = read_hex_file(dev / "vendor").value_or(0);
        unsigned long device = read_hex_file(dev / "device").value_or(0);
        std::string maker = vendor == 0x10de ? "NVIDIA" : vendor == 0x1002 ? "AMD" : vendor == 0x8086 ? "Intel" : "";
        std::string ids = "[" + hex4(vendor) + ":" + hex4(device) + "]";
        names.push_back(maker.empty() ? "Display controller " + ids : maker + " display controller " + ids);
    }
    return names;
}

TextResult graphics_adapter_names() {
    TextResult r;
    std::error_code ec;
    // Separates a system without a PCI list, which is an error, from one with no display
    // controller, which is a success with empty text.
    if (!std::filesystem::is_directory("/sys/bus/pci/devices", ec)) {
        r.error = "no PCI device list under /sys/bus/pci/devices";
        return r;
    }
    for (const auto& name : pci_display_adapters("/sys")) {
        r.text += name;
        r.text += '\n';
    }
    r.ok = true;
    return r;
}

std::optional<SystemNames> system_names() {
    struct utsname u {};
    if (::uname(&u) != 0 || !u.sysname[0]) return std::nullopt;
    SystemNames n;
    n.os_name = u.sysname;
    n.os_release = u.release;
    n.os_version = u.version;
    n.machine = u.machine;
    std::optional<std::string> model;
    if (auto cpuinfo = read_small_file("/proc/cpuinfo")) model = cpu_model_name(*cpuinfo);
    // Without a model name in cpuinfo, the machine architecture stands in as the processor.
    n.processor = model ? *model : n.machine;
    return n;
}

}  // namespace zelvo::platform
