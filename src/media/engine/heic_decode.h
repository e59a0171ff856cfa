// Decoding a HEIC or HEIF photo: FFmpeg first, its picture taken only when it has the size the
// file declares for its primary image (some builds return a single tile of a tiled photo);
// otherwise libheif through libvips. An FFmpeg that failed on a photo libheif decoded is not
// tried again while the program runs.
#pragma once

#include <vips/vips8>

#include <string>

namespace zelvo {

// The photo's pixels, held in memory, without metadata of their own. Throws std::runtime_error
// naming both failures when neither decoder can read it.
vips::VImage decode_heic(const std::string& input_path, const std::string& ffmpeg_exe);

}  // namespace zelvo
