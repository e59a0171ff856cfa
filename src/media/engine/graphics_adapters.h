// The names of the computer's graphics adapters, as the H.264 encoder choice reads them.
#pragma once

#include <string>
#include <vector>

namespace zelvo {

struct AdapterQuery {
    bool ok = false;
    std::string output;  // the adapter names, one per line
    std::string error;   // why the query failed
};

// Windows asks PowerShell for the video controllers' names; elsewhere the display controllers
// on the PCI bus are read from sysfs.
AdapterQuery query_graphics_adapters();

// Display controllers (PCI class 0x03) under `pci_devices` (a folder like /sys/bus/pci/devices),
// each named by its maker ("NVIDIA", "AMD Radeon", "Intel", or the vendor number) and its ids.
std::vector<std::string> display_adapter_names(const std::string& pci_devices = "/sys/bus/pci/devices");

}  // namespace zelvo
