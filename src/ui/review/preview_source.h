// The pictures of the date-fix dialog's preview, made without any window so that they can be
// made away from the GUI thread: a photo decoded by libvips and turned upright, or one frame of
// a video taken by FFmpeg, both fitted inside the preview's square.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <vips/vips8>

namespace zelvo::ui {

enum class PreviewKind { Photo, Video, None };

// By the lower-cased extension: the photo set, else the video set as it stands now, else none.
PreviewKind preview_kind(const std::string& path);

struct PreviewPicture {
    std::optional<vips::VImage> image;  // 8-bit, in memory, as large as fits the size asked for
    std::string error;                  // why it failed; "" with no image = nothing to show
};

// A photo turned by its EXIF orientation and resized to fit inside width x height, its aspect
// ratio kept.
// Loaders that libvips marks untrusted are refused.
PreviewPicture photo_preview(const std::string& path, int width, int height);

// One frame one second into the video, scaled by FFmpeg to width x height and read from its
// standard output. The video is probed first (the probe too within `timeout`): one whose frames
// are over the pixel limit gives nothing, and FFmpeg runs under the memory ceiling of decoding a
// frame of the probed size. An FFmpeg that does not end within `timeout`, or writes more than a
// picture of that size takes, is stopped and counts as an error; a non-zero exit code gives
// nothing.
PreviewPicture video_preview(const std::string& ffmpeg, const std::string& path, int width, int height,
                             std::chrono::milliseconds timeout);

// The FFmpeg arguments of that frame.
std::vector<std::string> video_frame_args(const std::string& path, int width, int height);

// An encoded picture (PNG, JPEG, ...) from memory, fitted inside width x height.
PreviewPicture decode_preview(const std::string& bytes, int width, int height);

}  // namespace zelvo::ui
