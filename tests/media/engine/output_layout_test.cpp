/*
 * Checks the string rules that place and name an output file: path clean-up, sub-folder, name
 * split, extension and fallback path. The inputs are plain strings, and folders such as
 * /phone/DCIM need not exist. A failing table row prints its input, so the row can be found
 * without a debugger.
 */
#include "media/engine/output_layout.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(OutputLayout, NormalizePath) {
    // A ".." cancels the component before it. At the root it vanishes, while in a relative path
    // with nothing left to cancel it stays, so "a/../.." ends as "..".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/out//a/./b", "/out/a/b"}, {"/out/a/../b", "/out/b"}, {"/out/a/", "/out/a"},
        {"/..", "/"},                 {"a/../..", ".."},         {"", "."},
        {"./x", "x"},                 {"/", "/"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(normalize_path(in), want) << in;
}

TEST(OutputLayout, OutputSubFolder) {
    struct Case {
        std::string out, top, root, want;
    };
    // The last component of top goes under out, followed by the path from top down to root. A top
    // that ends in a separator has no last component, so DCIM is missing from "/out/Camera".
    const std::vector<Case> cases = {
        {"/out", "/phone/DCIM", "/phone/DCIM", "/out/DCIM"},
        {"/out", "/phone/DCIM", "/phone/DCIM/Camera/2021", "/out/DCIM/Camera/2021"},
        {"/out/", "/phone/DCIM/", "/phone/DCIM/Camera", "/out/Camera"},  // a top folder ending in a separator
        {"/out", "/", "/", "/out"},                                      // the root of a drive
        {"/out", "/", "/media/x", "/out/media/x"},
        {"/out", "/phone//DCIM", "/phone/DCIM/./Camera", "/out/DCIM/Camera"},
        {"/out", "/a/Pics", "/a/Pics", "/out/Pics"},
        {"/out", "/b/Pics", "/b/Pics/sub", "/out/Pics/sub"},  // same last component: same sub-folder
    };
    for (const auto& c : cases) EXPECT_EQ(output_sub_folder(c.out, c.top, c.root), c.want) << c.top << " " << c.root;
}

TEST(OutputLayout, SplitName) {
    // Leading dots belong to the name, so "..jpg" has no extension, while a final dot is an
    // extension by itself.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"IMG_0001.JPG", "IMG_0001", ".JPG"}, {"a.b.mp4", "a.b", ".mp4"}, {"noext", "noext", ""},
        {".hidden", ".hidden", ""},           {"..jpg", "..jpg", ""},     {"x.", "x", "."},
    };
    for (const auto& [in, name, ext] : cases) {
        auto p = split_name(in);
        EXPECT_EQ(p.name, name) << in;
        EXPECT_EQ(p.ext, ext) << in;
    }
}

TEST(OutputLayout, OutputExtension) {
    struct Case {
        bool img;
        std::string ext, vid_f, want;
    };
    // A photo becomes .jpg whatever the video setting. With a Mixed setting .mp4 and .mov stay and
    // other videos take the bracketed type; a plain setting ends up with exactly one leading dot.
    const std::vector<Case> cases = {
        {true, ".png", "Mixed (+mov)", ".jpg"},   {true, ".heic", ".mov", ".jpg"},
        {false, ".mov", "Mixed (+mp4)", ".mov"},  {false, ".avi", "Mixed (+mp4)", ".mp4"},
        {false, ".mp4", "Mixed (+mp4)", ".mp4"},  {false, ".mp4", "Mixed (+mov)", ".mp4"},
        {false, ".mkv", "Mixed (+mov)", ".mov"},  {false, ".mov", "Mixed (+mov)", ".mov"},
        {false, ".mkv", "as original", ".mkv"},   {false, ".mov", ".mp4", ".mp4"},
        {false, ".mp4", ".mov", ".mov"},          {false, ".mp4", "..webm", ".webm"},
        {false, ".mp4", "mkv", ".mkv"},
    };
    for (const auto& c : cases) EXPECT_EQ(output_extension(c.img, c.ext, c.vid_f), c.want) << c.ext << " " << c.vid_f;
}

TEST(OutputLayout, FallbackPath) {
    // A fallback copy holds the source's own bytes, so the source extension (third argument)
    // replaces the planned one (fourth).
    EXPECT_EQ(fallback_path_for("/out/D/IMG.jpg", "IMG", ".jpg", ".jpg"), "/out/D/IMG.jpg");
    EXPECT_EQ(fallback_path_for("/out/D/IMG.jpg", "IMG", ".heic", ".jpg"), "/out/D/IMG.heic");
    EXPECT_EQ(fallback_path_for("/out/D/clip.mp4", "clip", ".mp4", ".mp4"), "/out/D/clip.mp4");
    EXPECT_EQ(fallback_path_for("/out/D/clip.mp4", "clip", ".avi", ".mp4"), "/out/D/clip.avi");
}

}  // namespace
}  // namespace zelvo
