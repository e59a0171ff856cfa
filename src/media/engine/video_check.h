// Whether a video that FFmpeg has just written is whole. FFmpeg can end with exit code 0 after
// it failed to write (a full disk: "Error closing file ...: No space left on device"), leaving a
// file without its index or cut short; such a file must never stand in for the original.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The line of FFmpeg's log that reports a failed write of its output, or none.
std::optional<std::string> ffmpeg_write_error(std::string_view log);

// The file's duration in seconds as ffprobe (chosen for `ffmpeg_exe` as for the stream probe)
// reads it from the container, or none when it gives none.
std::optional<double> probe_duration(const std::string& path, const std::string& ffmpeg_exe);

// What ffprobe's packet listing of a file shows.
struct PacketSpan {
    bool has_video = false;
    double seconds = 0;  // from the first packet's start to the last packet's end
};

// Reads ffprobe's "-show_entries packet=codec_type,pts_time,dts_time,duration_time -of
// compact=p=0" answer.
PacketSpan parse_packet_listing(std::string_view out);

// Why the video at `path` is not whole, or none when it is: ffprobe (chosen for `ffmpeg_exe` as
// for the stream probe) must read it to the end without an error, find a video stream in it, and
// its packets must span the input's duration, give or take a little, when that is known.
std::optional<std::string> encoded_video_fault(const std::string& path, const std::string& ffmpeg_exe,
                                               std::optional<double> input_seconds);

}  // namespace zelvo
