#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace zelvo::platform {

std::vector<Drive> list_drives() {
    std::vector<Drive> drives{{"/", false}};
    // The home folder is not looked at either: it may lie on a network mount.
    if (auto home = home_dir(); home && *home != "/") drives.push_back({*home, false});
    // The kernel's table answers without asking any mounted file system.
    std::ifstream in("/proc/self/mounts");
    if (!in) return drives;
    std::stringstream text;
    text << in.rdbuf();
    for (auto& d : removable_mounts(text.str())) {
        bool seen = false;
        for (const auto& e : drives) seen = seen || e.path == d.path;
        if (!seen) drives.push_back(std::move(d));
    }
    return drives;
}

std::vector<std::string> pseudo_file_system_mounts() {
    std::ifstream in("/proc/self/mounts");
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return pseudo_mount_points(text.str());
}

}  // namespace zelvo::platform
