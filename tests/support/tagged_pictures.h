// Small pictures that carry far more tags than picture, written by libvips itself. libvips only,
// so that the benchmarks can use it too.
#pragma once

#include <cstddef>
#include <filesystem>

namespace zelvo::test {

// A 64 x 64 picture written by libvips in the format of the path's extension, with an XMP packet
// of `xmp_bytes` bytes in all (a long description): for ".png" in an uncompressed text chunk and
// for ".tif" in the XMP tag (both put in here), for ".webp" in the XMP chunk (written by libvips).
// Throws std::runtime_error on failure.
void write_picture_with_xmp(const std::filesystem::path& path, std::size_t xmp_bytes);

}  // namespace zelvo::test
