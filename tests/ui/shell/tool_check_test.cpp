/*
 * Checks the search for external tools, first against an invented file system and at the end
 * against real links in a temporary folder. Most cases build a ToolLookup from two sets of names,
 * so their result depends only on what the case lists and not on the machine. check_tools() sorts
 * its lines into critical and non_critical, and both are compared as whole vectors, so order
 * counts as well as wording. The text functions then turn such lines into what a message box
 * shows.
 */
#include "ui/shell/tool_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"

using namespace zelvo::ui;

namespace {
const ToolPaths PATHS{"/app/Tools/Exiftool/exiftool", "/app/Tools/FFmpeg/ffmpeg", "/app/Tools/FFmpeg/ffprobe"};

// Answers from two sets instead of the disk: `present` holds full paths, `on_path` bare names. A
// hit on the path is given the folder /usr/bin, so "ffmpeg" becomes "/usr/bin/ffmpeg". Both
// lambdas capture their set by value, because the parameters are gone when the lookup is used.
ToolLookup fake(std::set<std::string> present, std::set<std::string> on_path) {
    ToolLookup l;
    l.exists = [present](const std::string& p) { return present.count(p) > 0; };
    l.find_on_path = [on_path](std::string_view name) -> std::optional<std::string> {
        if (on_path.count(std::string(name))) return "/usr/bin/" + std::string(name);
        return std::nullopt;
    };
    return l;
}
}  // namespace

// A missing ExifTool is critical even when the path has one. ffmpeg and ffprobe become critical
// only if the path lacks them too.
TEST(ToolCheck, SortsMissingToolsIntoCriticalAndReplaceable) {
    struct Case {
        const char* name; std::set<std::string> present, on_path;
        std::vector<std::string> critical, non_critical;
    } cases[] = {
        {"all present", {PATHS.exiftool, PATHS.ffmpeg, PATHS.ffprobe}, {}, {}, {}},
        {"exiftool missing, never looked up on the path", {PATHS.ffmpeg, PATHS.ffprobe}, {"exiftool"},
         {"ExifTool not found at: /app/Tools/Exiftool/exiftool"}, {}},
        {"exiftool missing and ffmpeg only on the path", {PATHS.ffprobe}, {"ffmpeg"},
         {"ExifTool not found at: /app/Tools/Exiftool/exiftool"},
         {"Bundled Tools/ffmpeg is missing. Alternative found in system path: /usr/bin/ffmpeg"}},
        {"nothing anywhere", {}, {},
         {"ExifTool not found at: /app/Tools/Exiftool/exiftool", "FFmpeg not found at: /app/Tools/FFmpeg/ffmpeg",
          "FFprobe not found at: /app/Tools/FFmpeg/ffprobe"},
         {}},
        {"both video tools on the path", {PATHS.exiftool}, {"ffmpeg", "ffprobe"}, {},
         {"Bundled Tools/ffmpeg is missing. Alternative found in system path: /usr/bin/ffmpeg",
          "Bundled Tools/ffprobe is missing. Alternative found in system path: /usr/bin/ffprobe"}},
    };
    for (auto& c : cases) {
        auto r = check_tools(PATHS, fake(c.present, c.on_path));
        EXPECT_EQ(r.critical, c.critical) << c.name;
        EXPECT_EQ(r.non_critical, c.non_critical) << c.name;
    }
}

TEST(ToolCheck, BoxTextsJoinTheLines) {
    EXPECT_EQ(missing_dependencies_error_title(), "Zelvorant: Error - Missing Dependencies");
    EXPECT_EQ(missing_dependencies_error_text({"a", "b"}),
              "a\nb\n\nZelvorant cannot proceed because these essential files are missing.\n\n"
              "This usually happens if the installation folder was manually altered, or if an antivirus program "
              "accidentally quarantined the files.\n\nTo fix this issue, please restore the missing files or "
              "completely uninstall and reinstall Zelvorant.");
    EXPECT_EQ(missing_dependencies_question_title(), "Zelvorant: Warning - Missing Dependencies");
    EXPECT_EQ(missing_dependencies_question_text({"x", "y"}), "x\ny\n\nDo you want to continue anyway?");
}

// A path could forge extra lines in the box, so the line feed and the right-to-left mark inside it
// must come out as visible escapes. The line breaks that join the entries stay real ones.
TEST(ToolCheck, BoxTextsShowPathsEscaped) {
    const std::string line = "FFmpeg not found at: /app\nOK\xE2\x80\xAE/ffmpeg";
    const std::string shown = "FFmpeg not found at: /app\\nOK\\u202e/ffmpeg";
    // Two characters more than the escaped line are compared, which proves that the blank line
    // follows it directly.
    EXPECT_EQ(missing_dependencies_error_text({line}).substr(0, shown.size() + 2), shown + "\n\n");
    EXPECT_EQ(missing_dependencies_question_text({line, "a"}), shown + "\na\n\nDo you want to continue anyway?");
}

// The tool folder wins even when the path has ffmpeg as well. With neither, a bare program name
// comes back, never an empty string.
TEST(ToolCheck, ProbeRunsTheToolFolderFfmpegElseTheOneOnThePath) {
    EXPECT_EQ(choose_probe_ffmpeg(PATHS.ffmpeg, fake({PATHS.ffmpeg}, {"ffmpeg"})), PATHS.ffmpeg);
    EXPECT_EQ(choose_probe_ffmpeg(PATHS.ffmpeg, fake({}, {"ffmpeg"})), "/usr/bin/ffmpeg");
    EXPECT_EQ(choose_probe_ffmpeg(PATHS.ffmpeg, fake({}, {})), "ffmpeg.exe");
}

// The build's tool folder is made of links into the system: a link whose tool was removed is a
// missing tool, for the check and for the probe alike.
TEST(ToolCheck, SystemLookupFollowsLinks) {
    auto l = system_tool_lookup();
    zelvo::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "Tools" / "Exiftool");
    fs::create_directories(dir / "Tools" / "FFmpeg");
    zelvo::test::write_file(dir / "real-ffprobe", "");
    // The target "gone" is never created, so this link dangles.
    fs::create_symlink(dir / "gone", dir / "Tools" / "Exiftool" / "exiftool");
    fs::create_symlink(dir / "gone", dir / "Tools" / "FFmpeg" / "ffmpeg");
    fs::create_symlink(dir / "real-ffprobe", dir / "Tools" / "FFmpeg" / "ffprobe");
    const ToolPaths linked{(dir / "Tools" / "Exiftool" / "exiftool").string(), (dir / "Tools" / "FFmpeg" / "ffmpeg").string(),
                           (dir / "Tools" / "FFmpeg" / "ffprobe").string()};
    EXPECT_FALSE(l.exists(linked.exiftool));
    EXPECT_TRUE(l.exists(linked.ffprobe));
    ToolCheck r = check_tools(linked, l);
    // Only the first entry is checked: whether ffmpeg adds a critical line depends on the
    // machine's own path, while ExifTool comes first either way.
    ASSERT_FALSE(r.critical.empty());
    EXPECT_EQ(r.critical.front(), "ExifTool not found at: " + linked.exiftool);
    // The outcome is the system's ffmpeg or the bare name, depending on the machine; the test only
    // rules out the dangling link.
    EXPECT_NE(choose_probe_ffmpeg(linked.ffmpeg, l), linked.ffmpeg);
    // With the install folder unknown the tool paths are empty: nothing is found there.
    EXPECT_FALSE(l.exists(""));
    // A directory counts as existing too.
    EXPECT_TRUE(l.exists("/"));
    EXPECT_FALSE(l.exists("/no/such/tool/anywhere"));
    auto sh = l.find_on_path("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
}
