// Files that declare far more pixels than they hold, and a watch on what a piece of work takes
// in memory and in open files while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <set>
#include <thread>
#include <utility>

#include "support/png_bomb.h"

namespace zelvo::test {

// Rewrites the size in the frame header of a JPEG file, its data left as it is.
void patch_jpeg_size(const std::filesystem::path& path, int width, int height);

// Rewrites the size of every image item of a HEIF file (its "ispe" properties), its data left as it is.
void patch_heic_size(const std::filesystem::path& path, int width, int height);

// Writes into the photo or video at `path`, with ExifTool, an XMP packet whose DateTimeOriginal
// holds `value_bytes` digits: what ExifTool answers when asked for the file's date is that long.
void write_huge_xmp_date(const std::filesystem::path& path, std::size_t value_bytes);

// Watches this process from a thread of its own while it lives: its peak resident memory and the
// largest regular file it opens (a deleted temporary file included; files already open when the
// watch starts, such as a test runner's own log, are not counted). When either passes its
// safety bound the process ends at once with a message, rather than fill the machine's memory or
// disk.
class ResourceWatch {
public:
    ResourceWatch(std::int64_t rss_bound_bytes, std::int64_t file_bound_bytes);
    ~ResourceWatch();
    ResourceWatch(const ResourceWatch&) = delete;
    ResourceWatch& operator=(const ResourceWatch&) = delete;

    // Peak resident memory since the watch started, in bytes.
    std::int64_t peak_rss() const;
    // The largest open regular file seen so far, in bytes, and its path.
    std::int64_t largest_file() const { return largest_file_.load(); }
    std::string largest_file_path() const;

private:
    void look();

    std::int64_t rss_bound_, file_bound_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> open_before_;  // device and inode
    bool hwm_reset_ = false;
    std::atomic<std::int64_t> polled_peak_{0};
    std::atomic<std::int64_t> largest_file_{0};
    mutable std::atomic<bool> stop_{false};
    std::string largest_path_;
    mutable std::atomic_flag path_lock_ = ATOMIC_FLAG_INIT;
    std::thread thread_;
};

}  // namespace zelvo::test
