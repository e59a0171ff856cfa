// How much metadata a HEIF file carries, told from its item table alone. libheif reads every
// metadata item whole as it opens a file (the image library opens HEIF files through it), so a
// photo whose tags were built to fill memory is told apart before either opens it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

// More than any phone writes into a photo: its EXIF block and XMP packet take tens of kilobytes.
inline constexpr std::uint64_t HEIF_METADATA_LIMIT = std::uint64_t{16} << 20;

// Why the HEIF file at `path` is not to be opened by libheif: its metadata items (EXIF, XMP and
// other tags), or the box that lists its items, pass HEIF_METADATA_LIMIT. None when they do not,
// and for a file whose item table cannot be read (libheif then says what is wrong with it).
std::optional<std::string> heif_metadata_over_limit(const std::string& path);

}  // namespace zelvo
