// The decisions of a video conversion, as a pure function of the probe's answer and the
// settings: copy or re-encode, scale filter, target bit rate, encoder and the whole FFmpeg
// command line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/engine/video_probe.h"

namespace zelvo {

struct VideoPlanInput {
    VideoMetadata probe;
    std::string ext;        // the input's extension, lower case, with its dot
    std::string final_ext;  // the output's extension, with its dot
    std::string vid_s;      // "as original" or a key of VIDEO_BITRATES
    bool use_advanced_encoders = false;
    // Asked for the hardware encoder only when the advanced encoders are on and the video gets H.264.
    std::function<std::string()> best_h264_encoder;
};

struct VideoPlan {
    std::string error;       // set when the probe's answer cannot be judged; nothing else is then set
    bool reencode = false;   // false: the video is copied unchanged
    bool scale = false;
    std::string tb;          // the target bit rate, "3500k"
    std::optional<std::string> encoder;
    // The FFmpeg arguments between the input and the output path (filter and encoder arguments).
    std::vector<std::string> args;
};

VideoPlan plan_video(const VideoPlanInput& in);

// The whole command line: program, "-y", "-i", input, the plan's arguments, output.
std::vector<std::string> ffmpeg_command(const std::string& ffmpeg_exe, const std::string& input_path,
                                        const VideoPlan& plan, const std::string& output_path);

}  // namespace zelvo
