// Decoding a HEIC or HEIF photo: FFmpeg first, its picture taken only when it has the size the
// file declares for its primary image (some builds return a single tile of a tiled photo);
// otherwise libheif through libvips. An FFmpeg that failed on a photo libheif decoded is not
// tried again while the program runs.
#pragma once

#include <vips/vips8>

#include <chrono>
#include <string>

namespace zelvo {

// How long FFmpeg may take to decode one photo before libheif is asked instead.
inline constexpr std::chrono::milliseconds HEIC_FFMPEG_TIME_LIMIT{60000};

// The photo's pixels, held in memory, without metadata of their own. Throws std::runtime_error
// naming both failures when neither decoder can read it, and without decoding anything when the
// size the file declares is over the pixel limit (over_pixel_limit) or its bytes are another
// format's. FFmpeg decodes one frame within `ffmpeg_time_limit`, and no more of its answer is
// read than a picture of the declared size needs.
vips::VImage decode_heic(const std::string& input_path, const std::string& ffmpeg_exe,
                         std::chrono::milliseconds ffmpeg_time_limit = HEIC_FFMPEG_TIME_LIMIT);

}  // namespace zelvo
