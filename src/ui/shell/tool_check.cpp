/*
 * Looks for the external programs and words the messages about missing ones. check_tools sorts
 * what it misses into critical findings and those with a replacement on the search path; the text
 * functions turn such a list into a message. All access to the system goes through the ToolLookup
 * passed in, so the logic itself touches no files.
 */
#include "ui/shell/tool_check.h"

#include <filesystem>

#include "base/helpers.h"
#include "platform/platform.h"

namespace zelvo::ui {

namespace {

#ifdef _WIN32
constexpr std::string_view BUNDLED_FFMPEG = "Bundled Tools\\ffmpeg.exe";
constexpr std::string_view BUNDLED_FFPROBE = "Bundled Tools\\ffprobe.exe";
#else
constexpr std::string_view BUNDLED_FFMPEG = "Bundled Tools/ffmpeg";
constexpr std::string_view BUNDLED_FFPROBE = "Bundled Tools/ffprobe";
#endif

// Newlines go between entries only, so the callers decide what follows the last one.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\n";
        out += escape_controls(lines[i]);
    }
    return out;
}

// Adds one finding at most, and none when the path exists. The replacement is only named in the
// message: the configured path is not changed, so whoever runs the tool has to look it up again.
void check_replaceable(const std::string& path, std::string_view bare_name, std::string_view bundled,
                       std::string_view missing_label, const ToolLookup& lookup, ToolCheck& out) {
    if (lookup.exists(path)) return;
    if (auto found = lookup.find_on_path(bare_name)) {
        out.non_critical.push_back(std::string(bundled) + " is missing. Alternative found in system path: " + *found);
    } else {
        out.critical.push_back(std::string(missing_label) + " not found at: " + path);
    }
}

}  // namespace

ToolLookup system_tool_lookup() {
    ToolLookup l;
    l.exists = [](const std::string& p) {
        // The error_code form returns false for a path that cannot be examined, where the plain
        // form would throw.
        std::error_code ec;
        // Links are followed, as the tasks that run the tools do: a link to nothing is no tool.
        return !p.empty() && std::filesystem::exists(p, ec);
    };
    l.find_on_path = [](std::string_view name) { return platform::find_executable(name); };
    return l;
}

ToolCheck check_tools(const ToolPaths& paths, const ToolLookup& lookup) {
    ToolCheck out;
    // No search path fallback here: ExifTool missing from its folder is critical even when another
    // copy is installed.
    if (!lookup.exists(paths.exiftool)) out.critical.push_back("ExifTool not found at: " + paths.exiftool);
    check_replaceable(paths.ffmpeg, "ffmpeg", BUNDLED_FFMPEG, "FFmpeg", lookup, out);
    check_replaceable(paths.ffprobe, "ffprobe", BUNDLED_FFPROBE, "FFprobe", lookup, out);
    return out;
}

std::string missing_dependencies_error_title() { return "Zelvorant: Error - Missing Dependencies"; }

std::string missing_dependencies_error_text(const std::vector<std::string>& critical) {
    return join_lines(critical) +
           "\n\nZelvorant cannot proceed because these essential files are missing.\n\n"
           "This usually happens if the installation folder was manually altered, or if an antivirus "
           "program accidentally quarantined the files.\n\n"
           "To fix this issue, please restore the missing files or completely uninstall and reinstall Zelvorant.";
}

std::string missing_dependencies_question_title() { return "Zelvorant: Warning - Missing Dependencies"; }

std::string missing_dependencies_question_text(const std::vector<std::string>& non_critical) {
    return join_lines(non_critical) + "\n\nDo you want to continue anyway?";
}

std::string choose_probe_ffmpeg(const std::string& ffmpeg_path, const ToolLookup& lookup) {
    if (lookup.exists(ffmpeg_path)) return ffmpeg_path;
    if (auto found = lookup.find_on_path("ffmpeg")) return *found;
    return "ffmpeg.exe";
}

}  // namespace zelvo::ui
