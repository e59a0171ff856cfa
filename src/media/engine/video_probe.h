// Width, height and bit rate of a video's first video stream, as ffprobe reports them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/engine/tool_limits.h"

namespace zelvo {

struct VideoMetadata {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> bit_rate;  // bits per second

    bool operator==(const VideoMetadata&) const = default;
};

// Reads ffprobe's "WIDTHxHEIGHTxBITRATE" answer; each field counts only when it is made of
// decimal digits alone, and each is judged by itself.
VideoMetadata parse_video_probe_output(std::string_view out);

// The ffprobe to run for an FFmpeg override (path or bare name; empty for none): the "ffprobe"
// beside an override that exists, else the tool folder's; the bare name when that file is missing.
std::string choose_ffprobe(const std::string& ffmpeg_path_override);

// A probe reads only a file's headers; one that takes this long is stuck on a broken file.
inline constexpr std::chrono::minutes PROBE_TIMEOUT{2};

struct VideoProbe {
    VideoMetadata metadata;
    std::optional<std::string> error;  // why ffprobe could not read the file; the metadata is then all none
};

// Asks ffprobe about `filepath`. Never throws and logs nothing. An ffprobe still running after
// `timeout` is stopped, which counts as a failure.
VideoProbe probe_video(const std::string& filepath, const std::string& ffmpeg_path_override = "",
                       std::chrono::milliseconds timeout = PROBE_TIMEOUT);

// What ffprobe's "-show_entries format=duration:stream=nb_frames,avg_frame_rate,duration -of
// compact" answer says the first video stream holds.
VideoExtent parse_video_extent(std::string_view out);

// How long the video at `filepath` lasts and how many frames it holds, as ffprobe reads them from
// its headers; none when ffprobe cannot read it. Never throws.
std::optional<VideoExtent> probe_extent(const std::string& filepath, const std::string& ffmpeg_path_override = "",
                                        std::chrono::milliseconds timeout = PROBE_TIMEOUT);

// The same, with any failure given as three nones.
VideoMetadata get_video_metadata(const std::string& filepath, const std::string& ffmpeg_path_override = "",
                                 std::chrono::milliseconds timeout = PROBE_TIMEOUT);

}  // namespace zelvo
