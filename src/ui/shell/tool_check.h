// The tool check of Start: ExifTool must be in the tool folder; FFmpeg and ffprobe may come from
// the executable search path after the user agrees. Also which FFmpeg the encoder probe runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::ui {

struct ToolPaths {
    std::string exiftool;
    std::string ffmpeg;
    std::string ffprobe;
};

// How the check sees the system; replaceable so tests can describe any layout.
struct ToolLookup {
    // True when a file or folder stands at the path, reached through links; a link to nothing and
    // an empty path (install folder unknown) are missing.
    std::function<bool(const std::string&)> exists;
    // A bare program name on the executable search path, as an absolute path.
    std::function<std::optional<std::string>(std::string_view)> find_on_path;
};

// The real file system and search path.
ToolLookup system_tool_lookup();

struct ToolCheck {
    std::vector<std::string> critical;      // the program cannot work without these
    std::vector<std::string> non_critical;  // missing from the tool folder, found on the search path
};

ToolCheck check_tools(const ToolPaths& paths, const ToolLookup& lookup);

std::string missing_dependencies_error_title();
std::string missing_dependencies_error_text(const std::vector<std::string>& critical);
std::string missing_dependencies_question_title();
std::string missing_dependencies_question_text(const std::vector<std::string>& non_critical);

// The FFmpeg that the encoder probe runs: the tool folder's when something is there, else the
// one found on the search path (as its absolute path), else the bare Windows name, which then
// fails to start and is reported as a failed check.
std::string choose_probe_ffmpeg(const std::string& ffmpeg_path, const ToolLookup& lookup);

}  // namespace zelvo::ui
