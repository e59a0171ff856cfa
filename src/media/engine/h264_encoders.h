// Which H.264 encoder of FFmpeg the video conversion uses: the check for the advanced encoders,
// and the hardware encoder chosen once per program run from the graphics adapters' names.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zelvo {

// The encoder a video gets when nothing else is chosen. Windows has Media Foundation's encoder;
// the FFmpeg builds elsewhere have none, so x264 takes its place there (with the same rate
// arguments, not the constant-quality ones of the extra video types).
#ifdef _WIN32
inline constexpr std::string_view DEFAULT_H264_ENCODER = "h264_mf";
#else
inline constexpr std::string_view DEFAULT_H264_ENCODER = "libx264";
#endif

// Listing encoders takes FFmpeg well under a second; a hang must not freeze the caller for good.
inline constexpr std::chrono::seconds ENCODER_LIST_TIMEOUT{20};

// True when FFmpeg's encoder list names all of "h264_nvenc", "h264_amf", "h264_qsv" and
// "libx264". Logs the names it found; never throws. An FFmpeg still running after `timeout` is
// stopped, and the check fails.
bool check_advanced_encoders(const std::string& ffmpeg_exe,
                             std::chrono::milliseconds timeout = ENCODER_LIST_TIMEOUT);

// The hardware encoder for this computer's graphics adapters (platform::graphics_adapter_names):
// "h264_nvenc", "h264_amf", "h264_qsv", or DEFAULT_H264_ENCODER. The adapters are asked once per
// program run; every later call (from any thread) returns the cached choice. Never throws.
std::string get_best_h264_encoder();

// The choice rule over the lower-cased adapter names.
std::string choose_h264_encoder(std::string_view adapters_lower);

// For tests: forget the cached choice, and ask `query` instead of the real adapters (an empty
// function restores platform::graphics_adapter_names).
void reset_best_encoder_cache_for_tests(std::function<platform::TextResult()> query = {});

}  // namespace zelvo
