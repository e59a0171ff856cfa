// The user's choices for one run: built once when the run is started, then only read by the run
// and by every per-file task of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/constants.h"

namespace zelvo {

struct RunSettings {
    std::string img_s;  // "skip", "as original" or a short-edge size in pixels
    std::string vid_s;  // the same for videos; also the key into VIDEO_BITRATES
    std::string vid_f;  // ".mp4", ".mov", "Mixed (+mp4)" or "Mixed (+mov)"
    std::string ffmpeg_path = FFMPEG_PATH();
    // Input files the duplicate-name choice left out. Shared with the main window, never changed
    // once made: a later scan hands the window a new list and leaves this one alone.
    std::shared_ptr<const std::vector<std::string>> conflict_skipped_files =
        std::make_shared<const std::vector<std::string>>();
    bool use_advanced_encoders = false;
    std::string img_f = ".jpg";
    std::string heic_mode = "force_jpg";
};

}  // namespace zelvo
