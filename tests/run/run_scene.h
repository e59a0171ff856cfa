// What runs over real trees share: a snapshot of the inputs a run must not change, running as a
// user without root's file rights, and a small file system that fills up.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace zelvo::test {

namespace fs = std::filesystem;

// What a run must not change about its inputs: each file's bytes, modification time and rights.
struct InputFile {
    std::string bytes;
    fs::file_time_type mtime;
    fs::perms perms;
    bool operator==(const InputFile&) const = default;
};
using Snapshot = std::map<std::string, InputFile>;
inline Snapshot snapshot(const fs::path& dir) {
    Snapshot out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        out[fs::relative(e.path(), dir).string()] = {read_file(e.path()), e.last_write_time(), e.status().permissions()};
    }
    return out;
}

// Runs `fn` on a thread of its own whose effective rights lack the two that let root read and
// write past permission bits; the run's workers, started from it, inherit that. False, with `fn`
// not run, when that thread can still open `probe`, a file nobody may read. Child processes
// started from it get root's rights back, so only the program's own file access is affected.
inline bool without_file_rights(const fs::path& probe, const std::function<void()>& fn) {
    bool effective = false;
    std::thread t([&] {
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0) return;
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
            if (::syscall(SYS_capset, &header, data) != 0) return;
        }
        const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        effective = true;
        fn();
    });
    t.join();
    return effective;
}

// A tmpfs of `bytes` mounted at `where` while it lives.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& where, std::int64_t bytes) : where_(where) {
        fs::create_directories(where);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_ && ::umount2(where_.c_str(), 0) != 0) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Fills the file system up to its last `free_bytes`, with files in its root folder.
    void fill_leaving(std::int64_t free_bytes) {
        const fs::path reserve = where_ / "reserve", filler = where_ / ("filler" + std::to_string(fillers_++));
        write_file(reserve, std::string(static_cast<size_t>(free_bytes), 'r'));
        std::ofstream f(filler, std::ios::binary);
        const std::string chunk(4096, 'f');
        while (f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
        f.close();
        fs::remove(reserve);
    }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
    int fillers_ = 0;
};

// True when the report's DateFix line "Verification check: It must be N = a+b+c+d=M " has N = M.
inline bool datefix_adds_up(const std::string& report) {
    const std::string head = "\nVerification check: It must be ";
    const auto at = report.find(head);
    if (at == std::string::npos) return false;
    const auto line_end = report.find('\n', at + 1);
    const std::string line = report.substr(at + head.size(), line_end - at - head.size());
    const auto eq = line.find(" = "), last = line.rfind('=');
    if (eq == std::string::npos || last == std::string::npos || last <= eq) return false;
    return std::stoll(line.substr(0, eq)) == std::stoll(line.substr(last + 1));
}

// The report's "It must be N = a+b-c=M" lines whose figures do not agree: N, the terms' sum and M
// must be one number. None when every such line adds up; a report without any is one line.
inline std::vector<std::string> sums_not_adding_up(const std::string& report) {
    std::vector<std::string> wrong;
    const std::string head = "It must be ";
    int found = 0;
    for (auto at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
        ++found;
        const auto end = report.find('\n', at);
        const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string sum = line.substr(head.size());
        const auto eq = sum.find(" = "), last = sum.rfind('=');
        bool adds_up = eq != std::string::npos && last != std::string::npos && last > eq + 2;
        if (adds_up) {
            const std::string terms = sum.substr(eq + 3, last - eq - 3);
            long long total = 0;
            std::size_t i = 0;
            int sign = 1;
            while (adds_up && i < terms.size()) {
                std::size_t used = 0;
                const long long term = std::stoll(terms.substr(i), &used);
                total += sign * term;
                i += used;
                if (i < terms.size()) {
                    adds_up = terms[i] == '+' || terms[i] == '-';
                    sign = terms[i] == '-' ? -1 : 1;
                    ++i;
                }
            }
            adds_up = adds_up && std::stoll(sum.substr(0, eq)) == total && std::stoll(sum.substr(last + 1)) == total;
        }
        if (!adds_up) wrong.push_back(line);
    }
    if (found == 0) wrong.push_back("no line \"It must be\"");
    return wrong;
}

}  // namespace zelvo::test
