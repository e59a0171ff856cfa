// A PNG that declares far more pixels than its size suggests, written quickly. Standard C++ and
// zlib only, so that the benchmarks can use it too.
#pragma once

#include <filesystem>

namespace zelvo::test {

// A real 8-bit RGB PNG of width x height black pixels, every row stored: its compressed data is
// about a thousandth of the decoded size (60000 x 60000 makes about 10 MB for 10.8 GB of
// pixels). With an EXIF orientation (eXIf chunk) when `orientation` is not 0. Written in well
// under a second: one compressed run of rows is repeated.
void write_png_bomb(const std::filesystem::path& path, int width, int height, int orientation = 0);

}  // namespace zelvo::test
