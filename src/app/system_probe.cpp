// The system's own answers for the start-up report on this platform.
#include "app/system_report.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "platform/app_data.h"

namespace zelvo {

namespace {

// Takes the first line of /proc/cpuinfo that starts with one of the keys and has a value. If none
// does, or the file cannot be opened, the machine name from uname is the answer, and an empty
// string if that fails too.
std::string processor_name() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // x86 says "model name", several ARM kernels "Processor" or "Hardware".
        for (const char* key : {"model name", "Processor", "Hardware"}) {
            if (line.rfind(key, 0) == 0) {
                size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                // For "model name : ABC" the search starts behind the colon, skips blanks and
                // tabs, and returns "ABC". A key with nothing after its colon is passed over and
                // the reading goes on.
                size_t start = line.find_first_not_of(" \t", colon + 1);
                if (start != std::string::npos) return line.substr(start);
            }
        }
    }
    struct utsname u {};
    return ::uname(&u) == 0 ? u.machine : "";
}

// Pseudo and virtual file systems are no drives.
bool is_pseudo_fs(const std::string& type) {
    // Built once, on the first call, and shared by later ones.
    static const std::set<std::string> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2", "overlay", "squashfs", "securityfs",
        "pstore", "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "autofs",
        "binfmt_misc", "efivarfs", "ramfs", "rpc_pipefs", "nsfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal",
    };
    return pseudo.count(type) > 0;
}

// Mount points under /media, /mnt and /run/media, from the kernel's table (no file system is touched).
std::vector<std::string> removable_mounts() {
    std::vector<std::string> out;
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string dev, dir, type;
        // A line needs its first three fields, device, mount point and type, to count; the fields
        // after them are not read.
        if (!(f >> dev >> dir >> type) || is_pseudo_fs(type)) continue;
        // Octal escapes for blanks and the like ("\040").
        std::string path;
        for (size_t i = 0; i < dir.size(); ++i) {
            if (dir[i] == '\\' && i + 3 < dir.size() && std::isdigit(static_cast<unsigned char>(dir[i + 1]))) {
                // Three octal digits become one byte: "/mnt/My\040Disk" gives 040 octal, which is
                // 32, a blank, so the path reads "/mnt/My Disk". Adding 3 here and 1 in the loop
                // header steps over all four characters of the escape.
                path += static_cast<char>(std::stoi(dir.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                path += dir[i];
            }
        }
        for (const char* root : {"/media/", "/mnt/", "/run/media/"}) {
            // The roots end in a slash, so "/mnt" itself does not match but "/mnt/usb" does. A
            // path that is mounted more than once is listed once.
            if (path.rfind(root, 0) == 0 && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Only an absolute HOME counts; an unset, empty or relative one gives an empty string, which the
// drive list leaves out.
std::string home_folder() {
    const char* h = std::getenv("HOME");
    return h && *h == '/' ? h : "";
}

}  // namespace

// Fills in each query as a function; nothing is asked of the system until the report calls one. A
// query that fails answers with an empty value or an error text instead of throwing.
SystemProbe system_probe() {
    SystemProbe p;
    p.os = []() -> std::optional<OsInfo> {
        struct utsname u {};
        if (::uname(&u) != 0) return std::nullopt;
        return OsInfo{u.sysname, u.release, u.version, u.machine};
    };
    p.processor = processor_name;
    p.logical_cpus = []() -> std::optional<unsigned> {
        // sysconf answers -1 when it cannot tell, so only a positive count is passed on.
        long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n > 0) return static_cast<unsigned>(n);
        return std::nullopt;
    };
    p.total_ram = [] {
        struct sysinfo si {};
        // errno is read straight after the failed call, before anything else can change it.
        if (::sysinfo(&si) != 0) return RamInfo{std::nullopt, std::strerror(errno)};
        // totalram counts units of mem_unit bytes: 2097152 units of 4096 bytes are 8589934592
        // bytes. Widening before the multiplication keeps the product from overflowing where long
        // has 32 bits.
        return RamInfo{static_cast<uint64_t>(si.totalram) * si.mem_unit, ""};
    };
    p.drives = [] {
        // The root always comes first, then the home folder, then the sorted mounts. A home folder
        // that is itself one of those mounts is not listed twice.
        std::vector<std::string> d = {"/"};
        std::string home = home_folder();
        if (!home.empty() && home != "/") d.push_back(home);
        for (auto& m : removable_mounts())
            if (std::find(d.begin(), d.end(), m) == d.end()) d.push_back(m);
        return d;
    };
    p.disk_usage = [](const std::string& drive) -> std::optional<DiskUsage> {
        // A dead network mount can block statvfs for minutes: ask on a thread of its own and give
        // up after two seconds, leaving that thread to finish whenever the system answers.
        auto task = std::make_shared<std::packaged_task<std::optional<DiskUsage>()>>([drive]() -> std::optional<DiskUsage> {
            struct statvfs st {};
            if (::statvfs(drive.c_str(), &st) != 0) return std::nullopt;
            // f_bavail is the space open to ordinary users, which can be less than all free
            // blocks; both counts are in units of f_frsize.
            return DiskUsage{static_cast<uint64_t>(st.f_blocks) * st.f_frsize, static_cast<uint64_t>(st.f_bavail) * st.f_frsize};
        });
        auto result = task->get_future();
        // The thread holds its own reference to the task, and the task its own copy of the drive
        // name, so both outlive this call after a timeout. Unlike a future from std::async, this
        // one does not wait in its destructor.
        std::thread([task] { (*task)(); }).detach();
        if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return std::nullopt;
        return result.get();
    };
    p.exists = [](const std::string& path) {
        std::error_code ec;
        // With the error code the check does not throw; a path that cannot be examined counts as
        // absent.
        return std::filesystem::exists(path, ec);
    };
    return p;
}

}  // namespace zelvo
