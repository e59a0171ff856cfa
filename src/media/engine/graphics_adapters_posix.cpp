/*
 * Finds display controllers by reading the one-word files sysfs keeps for each PCI device, and
 * turns the vendor id into a maker's name. The query first checks that the sysfs folder is there,
 * then joins the names one per line. A missing folder therefore gives an error, while a machine
 * without a display controller gives ok with empty output.
 */
#include "media/engine/graphics_adapters.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zelvo {

namespace {

std::string read_word(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::string w;
    f >> w;
    return w;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::vector<std::string> display_adapter_names(const std::string& pci_devices) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pci_devices, ec), end; !ec && it != end; it.increment(ec)) {
        std::string cls = lower(read_word(it->path() / "class"));
        // The prefix is the base class, so 0x030000 and 0x030200 both pass; a file that cannot be
        // read gives an empty word and is passed over here.
        if (cls.rfind("0x03", 0) != 0) continue;
        std::string vendor = lower(read_word(it->path() / "vendor"));
        std::string device = lower(read_word(it->path() / "device"));
        std::string maker;
        if (vendor == "0x10de") maker = "NVIDIA";
        else if (vendor == "0x1002") maker = "AMD Radeon";
        else if (vendor == "0x8086") maker = "Intel";
        else maker = "Vendor " + vendor;
        auto strip = [](const std::string& id) { return id.rfind("0x", 0) == 0 ? id.substr(2) : id; };
        names.push_back(maker + " display controller (" + strip(vendor) + ":" + strip(device) + ")");
    }
    // Directory order is not fixed; sorting keeps the output the same from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

AdapterQuery query_graphics_adapters() {
    std::error_code ec;
    const std::string root = "/sys/bus/pci/devices";
    if (!std::filesystem::is_directory(root, ec)) return {false, "", "cannot read " + root};
    AdapterQuery q{true, "", ""};
    for (const auto& n : display_adapter_names(root)) q.output += n + "\n";
    return q;
}

}  // namespace zelvo
