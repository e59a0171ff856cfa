/*
 * Tests the extension helper, the sets of known extensions, the bitrate lookup and the paths built
 * from the install folder. The extension sets are state shared by the whole process: current_exts
 * hands out a snapshot, and widening affects the snapshots taken later. The widening test
 * therefore resets the sets both before and after its work.
 */
#include "base/constants.h"
#include "base/helpers.h"

#include <gtest/gtest.h>

using namespace zelvo;

TEST(FileExtension, TakesTheLowerCasedTextFromTheLastDot) {
    // Leading dots start no extension, so ".hidden" and "..jpg" give an empty text, while a dot at
    // the end gives just ".".
    struct Case { const char* name; const char* ext; } cases[] = {
        {"IMG.JPG", ".jpg"}, {"a.b.Tiff", ".tiff"}, {"noext", ""}, {".hidden", ""},
        {"..jpg", ""}, {"photo.", "."}, {"clip.HEICS", ".heics"}, {"x.jpe", ".jpe"},
    };
    for (auto& c : cases) EXPECT_EQ(file_extension(c.name), c.ext) << c.name;
}

TEST(ExtensionSets, WideningAddsFiveVideoTypesOnce) {
    reset_extension_sets_for_tests();
    auto before = current_exts();
    EXPECT_EQ(before->VIDEO_EXTS.size(), 12u);
    EXPECT_EQ(before->UNSUPPORTED_META_EXTS.size(), 13u);
    EXPECT_EQ(before->VALID_EXTENSIONS.size(), 21u);
    EXPECT_FALSE(has_ext(before->VALID_EXTENSIONS, ".flv"));

    widen_extension_sets();
    // The second call must change nothing: 12 video types become 17, not 22.
    widen_extension_sets();
    auto after = current_exts();
    EXPECT_EQ(after->VIDEO_EXTS.size(), 17u);
    EXPECT_EQ(after->UNSUPPORTED_META_EXTS.size(), 18u);
    EXPECT_EQ(after->VALID_EXTENSIONS.size(), 26u);
    EXPECT_TRUE(has_ext(after->VALID_EXTENSIONS, ".flv"));
    EXPECT_EQ(IMAGE_EXTS.size(), 9u);
    // A snapshot taken before keeps its members.
    EXPECT_EQ(before->VIDEO_EXTS.size(), 12u);
    reset_extension_sets_for_tests();
}

TEST(ExtensionSets, MediaTypesWithADateTestAreExactlyEight) {
    auto ex = current_exts();
    std::vector<std::string> tested;
    // Of 21 valid types, 13 have no date test, which leaves eight. They are compared as a vector,
    // so the order of VALID_EXTENSIONS counts too.
    for (auto& e : ex->VALID_EXTENSIONS)
        if (!has_ext(ex->UNSUPPORTED_META_EXTS, e)) tested.push_back(e);
    EXPECT_EQ(tested, (std::vector<std::string>{".jpg", ".jpeg", ".webp", ".heic", ".heif", ".mp4", ".mov", ".m4v"}));
}

TEST(VideoBitrates, KeysAreTexts) {
    EXPECT_EQ(video_bitrate_for("1080"), "7250k");
    EXPECT_EQ(video_bitrate_for("480"), "1250k");
    // A height without an entry gives nullopt, not the nearest bitrate.
    EXPECT_EQ(video_bitrate_for("360"), std::nullopt);
}

TEST(Paths, ToolsLieBesideTheProgram) {
    EXPECT_EQ(TOOLS_DIR(), join_path(BASE_DIR(), "Tools"));
    EXPECT_EQ(EXIFTOOL_PATH(), BASE_DIR() + "/Tools/Exiftool/exiftool");
    EXPECT_EQ(FFMPEG_PATH(), BASE_DIR() + "/Tools/FFmpeg/ffmpeg");
    // The root keeps its slash as a folder, and join_path must not add a second one after it.
    EXPECT_EQ(folder_part("/app"), "/");
    EXPECT_EQ(folder_part("/opt/z/app"), "/opt/z");
    EXPECT_EQ(join_path("/", "Tools"), "/Tools");
}

TEST(Paths, TheInstallFolderIsAlwaysAbsolute) {
    using Opt = std::optional<std::string>;
    // A launcher that is set and not empty decides alone. If its path is relative, the result is
    // empty even though the executable's path is absolute; there is no falling back. The
    // executable counts only without a launcher, and must be absolute as well.
    struct Case { const char* what; Opt launcher, exe; std::string base; } cases[] = {
        {"launcher first", "/opt/z/Zelvorant", "/tmp/unpacked/zelvorant", "/opt/z"},
        {"no launcher", std::nullopt, "/usr/lib/zelvorant/zelvorant", "/usr/lib/zelvorant"},
        {"empty launcher counts as none", "", "/usr/lib/zelvorant/zelvorant", "/usr/lib/zelvorant"},
        {"program at the root", std::nullopt, "/zelvorant", "/"},
        {"launcher without a folder", "Zelvorant", "/usr/lib/zelvorant/zelvorant", ""},
        {"relative launcher", "bin/Zelvorant", "/usr/lib/zelvorant/zelvorant", ""},
        {"relative executable", std::nullopt, "./zelvorant", ""},
        {"executable unknown", std::nullopt, std::nullopt, ""},
    };
    for (auto& c : cases) EXPECT_EQ(base_dir_from(c.launcher, c.exe), c.base) << c.what;
}
