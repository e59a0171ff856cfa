// The system's own answers for the start-up report.
#include <filesystem>
#include <thread>

#include "base/system_report.h"

namespace zelvo {

SystemProbe system_probe() {
    SystemProbe p;
    p.names = [] { return platform::system_names(); };
    p.logical_cpus = []() -> std::optional<unsigned> {
        unsigned n = std::thread::hardware_concurrency();
        if (n > 0) return n;
        return std::nullopt;
    };
    p.total_memory = [] { return platform::total_physical_memory(); };
    p.drives = [] {
        std::vector<std::string> out;
        for (const auto& d : platform::list_drives()) out.push_back(d.path);
        return out;
    };
    // A dead network mount must not hold up the start: two seconds per drive at most.
    p.disk_space = [](const std::string& drive) { return platform::disk_space(drive, std::chrono::seconds(2)); };
    p.exists = [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    };
    return p;
}

}  // namespace zelvo
