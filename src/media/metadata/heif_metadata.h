// How much metadata a HEIF file carries, told from its item table alone. libheif reads every
// metadata item whole as it opens a file (the image library opens HEIF files through it), so a
// photo whose tags were built to fill memory is told apart before either opens it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

// More than any phone writes into a photo: its EXIF block and XMP packet take tens of kilobytes.
inline constexpr std::uint64_t HEIF_METADATA_LIMIT = std::uint64_t{16} << 20;

// A size of tags in whole megabytes, rounded up ("17 MB"), and the reason given for a picture whose
// tags take `amount` (such a size, or words for one): it is copied as it is, never opened.
std::string tags_megabytes(std::uint64_t bytes);
std::string tags_past_limit(const std::string& amount);

// Why the HEIF file at `path` is not to be opened by libheif: its metadata items (EXIF, XMP and
// other tags), or the box that lists its items, pass HEIF_METADATA_LIMIT. None when they do not,
// and for a file whose item table cannot be read (libheif then says what is wrong with it).
// Its work follows the bytes it reads, whatever sizes and counts the file claims.
std::optional<std::string> heif_metadata_over_limit(const std::string& path);

// What one check did, told once it ends, so that a test can see its work follow the file's bytes.
struct HeifCheckWork {
    std::uint64_t file_size = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t reads = 0;  // calls that read from the file
    std::uint64_t steps = 0;  // boxes, items and runs of extents looked at
};

using HeifCheckObserver = void (*)(const std::string& path, const HeifCheckWork& work);

// Set by tests only. Nobody listens in the program; an unset observer costs one load.
inline std::atomic<HeifCheckObserver> heif_check_observer{nullptr};

}  // namespace zelvo
