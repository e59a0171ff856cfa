// Turns the settings page's menu texts and the main window's state into a run's settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/engine/run_settings.h"

namespace zelvo::ui {

// Nothing is refused or validated: every combination the menus allow makes a record.
// The skip list is taken as the same shared object, not copied.
std::shared_ptr<const RunSettings> build_run_settings(
    std::string_view img_size_text, std::string_view vid_size_text, std::string_view vid_fmt_text,
    const std::string& ffmpeg_path, std::shared_ptr<const std::vector<std::string>> conflict_skipped_files,
    bool use_advanced_encoders);

}  // namespace zelvo::ui
