/*
 * Copies the page's choices into a new record, cutting both size texts to their keys but keeping
 * the format text whole.
 */
#include "ui/shell/run_settings_builder.h"

#include "ui/shell/settings_choices.h"

namespace zelvo::ui {

std::shared_ptr<const RunSettings> build_run_settings(
    std::string_view img_size_text, std::string_view vid_size_text, std::string_view vid_fmt_text,
    const std::string& ffmpeg_path, std::shared_ptr<const std::vector<std::string>> conflict_skipped_files,
    bool use_advanced_encoders) {
    auto s = std::make_shared<RunSettings>();
    s->img_s = size_key(img_size_text);
    s->vid_s = size_key(vid_size_text);
    s->vid_f = std::string(vid_fmt_text);
    s->ffmpeg_path = ffmpeg_path;
    // A null list leaves the record's own default in place instead of overwriting it with null.
    if (conflict_skipped_files) s->conflict_skipped_files = std::move(conflict_skipped_files);
    s->use_advanced_encoders = use_advanced_encoders;
    return s;
}

}  // namespace zelvo::ui
