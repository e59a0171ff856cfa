/*
 * Patches the declared dimensions of JPEG and HEIF files, plants an oversized date through
 * ExifTool, and watches this process through /proc. Both patchers load the whole file, overwrite
 * bytes without moving any, and write back only once a size field was found. The watch notes which
 * files are already open and takes a first reading on the constructing thread; a second thread
 * then repeats the reading until the destructor stops it. Readers get the figures from atomics and
 * the path under a small spin lock.
 */
#include "support/hostile_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/constants.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace zelvo::test {

namespace fs = std::filesystem;

namespace {

// Big-endian, so 16000 (0x3e80) is stored as 00 00 3e 80. The caller makes sure that four bytes
// exist at `at`.
void put32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

}  // namespace

void patch_jpeg_size(const fs::path& path, int width, int height) {
    std::string s = read_file(path);
    // Starts past the two-byte start-of-image marker, which has no length. The bound keeps the
    // furthest byte touched, i + 8, inside the file.
    for (size_t i = 2; i + 9 < s.size();) {
        if (static_cast<unsigned char>(s[i]) != 0xff) throw std::runtime_error("no JPEG marker where one belongs");
        const auto marker = static_cast<unsigned char>(s[i + 1]);
        const size_t len = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning), which share the range but hold no picture size.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            // After the marker, the length and one byte of sample precision comes the height, then
            // the width, 16 bits each; neither may exceed 65535.
            s[i + 5] = static_cast<char>(height >> 8);
            s[i + 6] = static_cast<char>(height & 0xff);
            s[i + 7] = static_cast<char>(width >> 8);
            s[i + 8] = static_cast<char>(width & 0xff);
            write_file(path, s);
            return;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        i += 2 + len;
    }
    throw std::runtime_error("no frame header in " + path.string());
}

void patch_heic_size(const fs::path& path, int width, int height) {
    std::string s = read_file(path);
    int patched = 0;
    // `at` is where the box type stands: four bytes of version and flags follow, then the width at
    // +8 and the height at +12. The step in the loop header also runs after a `continue`, so a
    // match too near either end is passed over.
    for (size_t at = s.find("ispe"); at != std::string::npos; at = s.find("ispe", at + 4)) {
        if (at < 4 || at + 16 > s.size()) continue;
        put32(s, at + 8, static_cast<std::uint32_t>(width));
        put32(s, at + 12, static_cast<std::uint32_t>(height));
        ++patched;
    }
    if (!patched) throw std::runtime_error("no image size property in " + path.string());
    write_file(path, s);
}

void write_huge_xmp_date(const fs::path& path, std::size_t value_bytes) {
    const fs::path packet = fs::path(path).concat(".xmp");
    {
        std::ofstream out(packet, std::ios::binary);
        out << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
               "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"><exif:DateTimeOriginal>";
        // Written in blocks of 1 MiB, so that a huge value never has to be in memory whole: 2.5
        // MiB goes out as two full blocks and a half one.
        const std::string digits(1 << 20, '7');
        for (std::size_t left = value_bytes; left > 0;) {
            const std::size_t n = std::min(left, digits.size());
            out.write(digits.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        out << "</exif:DateTimeOriginal></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
        if (!out.flush()) throw std::runtime_error("cannot write " + packet.string());
    }
    // The packet is taken as it stands: a date written as a tag would be checked, and refused.
    const auto r = platform::run_process(EXIFTOOL_PATH(), {"-q", "-overwrite_original", "-xmp<=" + packet.string(),
                                                           path.string()});
    // Removed before the result is looked at, so that a failed run leaves no packet behind either.
    fs::remove(packet);
    if (!r.ok()) throw std::runtime_error("ExifTool cannot write the XMP of " + path.string() + ": " + r.error + r.err);
}

namespace {

// Gives -1 when the file cannot be opened or has no such key. Callers multiply by 1024, and the
// resulting -1024 still loses against any real reading.
std::int64_t status_kb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) {
            std::sscanf(line + n, " %ld", &kb);
            break;
        }
    std::fclose(f);
    return kb;
}

}  // namespace

ResourceWatch::ResourceWatch(std::int64_t rss_bound_bytes, std::int64_t file_bound_bytes)
    : rss_bound_(rss_bound_bytes), file_bound_(file_bound_bytes) {
    // Writing 5 starts the peak (VmHWM) afresh from the present resident size.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        hwm_reset_ = std::fputs("5", f) >= 0;
        // fputs may only fill the buffer; the kernel's refusal can then show up at fclose. The
        // close stands first in the condition so that it happens in either case.
        hwm_reset_ = std::fclose(f) == 0 && hwm_reset_;
    }
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            // stat follows the descriptor's link to the open file itself, even a deleted one.
            // Device and inode identify it, so a known file opened again under another descriptor
            // still counts as known.
            struct stat st{};
            if (e->d_name[0] != '.' && ::stat((std::string("/proc/self/fd/") + e->d_name).c_str(), &st) == 0)
                open_before_.emplace(st.st_dev, st.st_ino);
        }
        ::closedir(d);
    }
    // A first reading here gives even a watch shorter than one polling interval a peak. The thread
    // starts last, when everything it reads has been set.
    look();
    thread_ = std::thread([this] {
        while (!stop_.load()) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

ResourceWatch::~ResourceWatch() {
    stop_ = true;
    thread_.join();
}

void ResourceWatch::look() {
    const std::int64_t rss = status_kb("VmRSS:") * 1024;
    // A separate load and store are enough, as look() runs first in the constructor and afterwards
    // only in the watching thread, never in two at once.
    if (rss > polled_peak_.load()) polled_peak_ = rss;
    if (rss > rss_bound_) {
        std::fprintf(stderr, "ResourceWatch: resident memory %lld MB passed its bound of %lld MB\n",
                     static_cast<long long>(rss >> 20), static_cast<long long>(rss_bound_ >> 20));
        // Ends the process without running destructors or exit handlers, which could otherwise run
        // while other threads are still working.
        std::_Exit(3);
    }
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string fd_path = std::string("/proc/self/fd/") + e->d_name;
        struct stat st{};
        // A descriptor may be closed by another thread between the listing and this call; it is
        // then skipped. The listing's own descriptor is a directory and drops out here too.
        if (::stat(fd_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (open_before_.count({st.st_dev, st.st_ino})) continue;
        const auto size = static_cast<std::int64_t>(st.st_size);
        if (size <= largest_file_.load()) continue;
        largest_file_ = size;
        char target[4096];
        const ssize_t n = ::readlink(fd_path.c_str(), target, sizeof target - 1);
        // Guards only the string, against largest_file_path() copying it meanwhile. The message
        // below reads it without the lock because no other thread writes it.
        while (path_lock_.test_and_set()) {
        }
        largest_path_ = n > 0 ? std::string(target, static_cast<size_t>(n)) : fd_path;
        path_lock_.clear();
        if (size > file_bound_) {
            std::fprintf(stderr, "ResourceWatch: open file %s of %lld MB passed its bound of %lld MB\n",
                         largest_path_.c_str(), static_cast<long long>(size >> 20),
                         static_cast<long long>(file_bound_ >> 20));
            std::_Exit(3);
        }
    }
    ::closedir(d);
}

std::int64_t ResourceWatch::peak_rss() const {
    // The kernel's peak catches spikes between two polls, but without the reset it would include
    // memory used before the watch began; then only the polled peak counts.
    const std::int64_t hwm = hwm_reset_ ? status_kb("VmHWM:") * 1024 : -1;
    return std::max(hwm, polled_peak_.load());
}

std::string ResourceWatch::largest_file_path() const {
    while (path_lock_.test_and_set()) {
    }
    std::string p = largest_path_;
    path_lock_.clear();
    return p;
}

}  // namespace zelvo::test
