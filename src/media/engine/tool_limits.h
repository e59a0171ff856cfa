// What a call of FFmpeg or ffprobe may take in memory and in time, from what it is asked to do:
// a hostile file of a few kilobytes can make a tool build gigabytes of index or decode a frame of
// hundreds of megapixels, or run for hours on frames that all point at the same bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

// ffprobe reading a container's headers or listing its packets. A phone's longest videos need
// tens of megabytes for their index (24 bytes a frame or audio block); FFmpeg's decoders, which a
// probe may open for a frame, need a few hundred for the largest frames a video may have.
inline constexpr std::uint64_t PROBE_MEMORY_LIMIT = std::uint64_t{512} << 20;

// FFmpeg decoding one picture of `width` x `height` into an uncompressed one (the decoded frame,
// its conversion and the written picture: under 16 bytes a pixel), with the threads it starts on
// this machine.
std::uint64_t picture_decode_memory_limit(std::int64_t width, std::int64_t height);

// FFmpeg converting a video whose frames are `in_w` x `in_h` into one of `out_w` x `out_h`: the
// frames its decoder threads hold at the input's size and those the encoder's threads and
// look-ahead hold at the output's, and the threads' stacks. Never more than the machine has.
std::uint64_t conversion_memory_limit(std::int64_t in_w, std::int64_t in_h, std::int64_t out_w, std::int64_t out_h);

// What a probe says a video holds.
struct VideoExtent {
    std::optional<double> seconds;        // the container's duration, or else the stream's
    std::optional<std::int64_t> frames;   // the stream's frame count, as its index gives it
    std::optional<double> frame_rate;     // frames per second on average
};

// The longest a conversion of such a video may take: its frames at the input's and the output's
// size, at a rate a slow machine keeps, plus its sound and a start. A video whose stream holds
// more than its probe says (frames that all point at one large picture, a frame size that
// changes) meets it instead of running for hours.
std::chrono::milliseconds conversion_time_limit(const VideoExtent& extent, std::int64_t in_pixels,
                                                std::int64_t out_pixels);

// Multiplies every conversion's time limit from now on (1 by default): a test sets it low.
void scale_conversion_time_limit(double factor);

// Why a video whose frames are `width` x `height` is not decoded (more pixels a frame than a
// photo may have); nothing when it is within the limit.
std::optional<std::string> frame_over_pixel_limit(std::int64_t width, std::int64_t height);

}  // namespace zelvo
