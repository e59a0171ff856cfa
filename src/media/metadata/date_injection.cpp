#include "media/metadata/date_injection.h"

#include <filesystem>

#include "base/constants.h"
#include "media/metadata/exiftool.h"
#include "media/metadata/path_extension.h"
#include "media/metadata/picture_metadata.h"
#include "platform/disk_events.h"
#include "platform/file_times.h"

namespace zelvo {

namespace {
std::string strip(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return "";
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}
}  // namespace

bool can_write_capture_date(std::string_view ext) {
    static const ExtList WRITABLE = {".jpg", ".jpeg", ".png", ".webp", ".tiff", ".tif", ".heic",
                                     ".heif", ".mp4", ".mov", ".m4v", ".3gp"};
    return has_ext(WRITABLE, ext);
}

DateInjectionResult inject_date_metadata(const std::string& filepath, const std::string& date_str) {
    std::error_code ec;
    if (!std::filesystem::exists(EXIFTOOL_PATH(), ec)) return {false, "ExifTool not found"};

    std::vector<std::string> cmd = {EXIFTOOL_PATH(), "-overwrite_original", "-P", "-q"};
    std::string ext = path_extension(filepath);
    if (has_ext(IMAGE_EXTS, ext)) {
        // ExifTool would write every one of the picture's tags out again.
        if (auto why = picture_metadata_over_limit(filepath)) return {false, *why};
        cmd.push_back("-ExifIFD:CreateDate=" + date_str);
        cmd.push_back("-ExifIFD:DateTimeOriginal=" + date_str);
    } else if (ext == ".webm") {
        cmd.push_back("-Matroska:DateUTC=" + date_str);
    } else if (has_ext(current_exts()->VIDEO_EXTS, ext)) {
        cmd.push_back("-QuickTime:CreateDate=" + date_str);
    } else {
        return {false, "Unsupported file type"};
    }

    // The copy keeps its input's modification time to the nanosecond: a later run takes that time
    // for proof that the copy was made from its input. "-P" keeps it only to the microsecond.
    const auto times = platform::get_file_times(filepath);
    platform::note_disk_event(platform::DiskEvent::RewriteStarted, filepath);
    ExifToolRun run = run_exiftool_safe(cmd, filepath);
    if (!run.ran()) return {false, *run.error};
    if (run.exit_code != 0) return {false, "ExifTool failed: " + strip(run.err)};
    std::string why;
    if (times && !platform::set_file_times(filepath, times->atime, times->mtime, &why))
        return {false, "cannot keep the file's times: " + why};
    return {true, "OK"};
}

}  // namespace zelvo
