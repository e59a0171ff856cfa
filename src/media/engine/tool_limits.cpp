#include "media/engine/tool_limits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "media/engine/photo_pixels.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace zelvo {

namespace {

constexpr std::uint64_t MB = std::uint64_t{1} << 20;

// Measured with Debian's FFmpeg 5.1 on 8 processors: an 8K HEVC video converted to 1080p takes
// 2.6 GB of data (1.9 GB resident), decoding alone 1.4 GB, and 4.2 GB with the 16 decoder and 24
// encoder threads of 16 processors; kept at 8K by libx264 it takes 12.8 GB; 1080p kept at 1080p
// takes 1.4 GB, and 6.8 GB with the 96 encoder threads of 64 processors. FFmpeg's
// decoders start up to 16 frame threads, libx264 one and a half a processor, and each thread has
// a stack of its own.
constexpr std::uint64_t CONVERSION_BASE = 1024 * MB;
constexpr std::uint64_t PER_PROCESSOR = 128 * MB;
constexpr std::uint64_t DECODED_BYTES_PER_PIXEL = 4;  // a 10-bit 4:2:0 frame and the decoder's own
constexpr std::uint64_t DECODER_FRAMES = 20;          // besides one a thread
constexpr std::uint64_t ENCODED_BYTES_PER_PIXEL = 6;  // a frame, its half-pixel planes and more
constexpr std::uint64_t ENCODER_FRAMES = 64;          // look-ahead, references and B-frames

constexpr std::uint64_t PICTURE_BASE = 256 * MB;
constexpr std::uint64_t PICTURE_PER_PROCESSOR = 24 * MB;
constexpr std::uint64_t PICTURE_BYTES_PER_PIXEL = 16;

// Under a load of three times its 8 processors this machine converted 8K HEVC to 1080p at 1.9
// frames a second (67 million pixels, input and output added, a second) and 1080p to 720p at 11
// (33 million). A slow machine is granted ten million a second, and five seconds for the sound and
// the muxer for each second of the video.
constexpr double PIXELS_PER_SECOND = 10e6;
constexpr double SECONDS_PER_VIDEO_SECOND = 5;
constexpr double START_SECONDS = 120;
// No phone films faster; a stream that claims more frames than this for its duration lies.
constexpr double MOST_FRAMES_PER_SECOND = 240;
// A video whose length the probe does not tell: three hours at 60 frames a second.
constexpr double UNKNOWN_FRAMES = 3 * 3600 * 60;

std::atomic<double> time_scale{1.0};

std::uint64_t processors() { return std::max(1u, std::thread::hardware_concurrency()); }

std::uint64_t pixels(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 ? static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) : 0;
}

}  // namespace

std::uint64_t picture_decode_memory_limit(std::int64_t width, std::int64_t height) {
    return PICTURE_BASE + PICTURE_PER_PROCESSOR * processors() + PICTURE_BYTES_PER_PIXEL * pixels(width, height);
}

std::uint64_t conversion_memory_limit(std::int64_t in_w, std::int64_t in_h, std::int64_t out_w, std::int64_t out_h) {
    const std::uint64_t cpus = processors();
    const std::uint64_t decoder_threads = std::min<std::uint64_t>(cpus + 1, 16);
    const std::uint64_t encoder_threads = (cpus * 3 + 1) / 2;
    const std::uint64_t want = CONVERSION_BASE + PER_PROCESSOR * cpus +
                               DECODED_BYTES_PER_PIXEL * pixels(in_w, in_h) * (decoder_threads + DECODER_FRAMES) +
                               ENCODED_BYTES_PER_PIXEL * pixels(out_w, out_h) * (encoder_threads + ENCODER_FRAMES);
    const std::uint64_t machine = std::max(platform::total_physical_memory(), platform::TOOL_MEMORY_LIMIT);
    return std::min(want, machine);
}

std::chrono::milliseconds conversion_time_limit(const VideoExtent& extent, std::int64_t in_pixels,
                                                std::int64_t out_pixels) {
    const std::optional<double> seconds =
        extent.seconds && std::isfinite(*extent.seconds) && *extent.seconds >= 0 ? extent.seconds : std::nullopt;
    double frames = UNKNOWN_FRAMES;
    if (extent.frames && *extent.frames > 0) {
        frames = static_cast<double>(*extent.frames);
        if (seconds) frames = std::min(frames, (*seconds + 1) * MOST_FRAMES_PER_SECOND);
    } else if (seconds) {
        const double rate = extent.frame_rate && std::isfinite(*extent.frame_rate) && *extent.frame_rate > 0
                                ? std::clamp(*extent.frame_rate, 1.0, MOST_FRAMES_PER_SECOND)
                                : 60.0;
        frames = *seconds * rate + 1;
    }
    const double video_seconds = seconds ? *seconds : frames / 30;
    const double work = static_cast<double>(std::max<std::int64_t>(in_pixels, 0) + std::max<std::int64_t>(out_pixels, 0));
    const double limit =
        (START_SECONDS + frames * work / PIXELS_PER_SECOND + video_seconds * SECONDS_PER_VIDEO_SECOND) * time_scale.load();
    // Past a year it is no limit at all; the cast must not overflow.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(limit, 365.0 * 86400) * 1000));
}

void scale_conversion_time_limit(double factor) { time_scale = factor; }

std::optional<std::string> frame_over_pixel_limit(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // In floating point: a forged size must not wrap around to a small product.
    const double px = static_cast<double>(width) * static_cast<double>(height);
    if (px <= static_cast<double>(MAX_DECODED_PIXELS)) return std::nullopt;
    return "its frames are " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
           std::to_string(static_cast<long long>(std::min(px / 1e6, 9e18))) + " megapixels), more than the " +
           std::to_string(MAX_DECODED_PIXELS / 1'000'000) + " megapixels a video is decoded at";
}

}  // namespace zelvo
