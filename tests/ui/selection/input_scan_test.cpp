/*
 * Checks scan_inputs, which walks the input folders once and gathers file counts, sizes per
 * category, groups of duplicate names and unsupported files, while hooks report progress and ask
 * for cancellation. The name classifier and the text made from the unsupported map are also tested
 * on their own. The last test hands the scan's paths to the per-file task, because both sides must
 * spell a path the same way. The extension sets are shared by the whole process, so the fixture
 * resets them after each test.
 */
#include "ui/selection/input_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/constants.h"
#include "base/helpers.h"
#include "media/engine/input_walk.h"
#include "media/engine/media_task.h"
#include "support/temp_dir.h"

namespace zelvo::ui {
namespace {

namespace fs = std::filesystem;
using test::write_file;

const std::string EMOJI = "\xF0\x9F\x8E\x89";

class InputScanTest : public ::testing::Test {
protected:
    // One test widens the shared sets. Without the reset, a later run of the classifier test in
    // the same process would find old.flv supported from the start.
    void TearDown() override { reset_extension_sets_for_tests(); }
    test::TempDir dir;
};

// A name has three possible outcomes: a category, unsupported, or neither. Thumbs.db and
// DESKTOP.INI are the third kind, with no category and no place among the unsupported. Only the
// last extension counts, so a.jpg.txt is judged as txt, and a leading dot as in .nomedia starts no
// usable extension.
TEST_F(InputScanTest, ClassifiesNamesByTheirLastExtension) {
    struct Case {
        const char* name;
        bool unsupported;
        const char* category;
    } cases[] = {
        {"IMG_0001.HEIC", false, "img"}, {"photo.JPeG", false, "img"}, {"clip.MOV", false, "vid"},
        {"notes.txt", true, ""},         {"archive.tar.gz", true, ""}, {"Thumbs.db", false, ""},
        {"DESKTOP.INI", false, ""},       {"README", true, ""},        {".nomedia", true, ""},
        {"..", true, ""},                {"old.flv", true, ""},       {"a.jpg.txt", true, ""},
        {"[exec touch x].png", false, "img"},
    };
    auto exts = current_exts();
    for (const auto& c : cases) {
        NameClass n = classify_name(c.name, exts->VALID_EXTENSIONS, exts->VIDEO_EXTS);
        EXPECT_EQ(n.unsupported, c.unsupported) << c.name;
        EXPECT_EQ(n.category, c.category) << c.name;
    }
    // Once Start has widened the sets, the newer video types are videos.
    widen_extension_sets();
    // Fetched again so that the check reads the widened sets, whatever the earlier pointer still
    // holds.
    exts = current_exts();
    NameClass flv = classify_name("old.flv", exts->VALID_EXTENSIONS, exts->VIDEO_EXTS);
    EXPECT_FALSE(flv.unsupported);
    EXPECT_EQ(flv.category, "vid");
}

TEST_F(InputScanTest, GroupsDuplicateNamesPerFolderAndCategoryAndSumsSizes) {
    const fs::path in = dir / "Fotos Été";
    write_file(in / "IMG_0001.JPG", "1234");
    write_file(in / "img_0001.heic", "12");
    write_file(in / "IMG_0001.MOV", "1234567");  // a video: in no photo group
    write_file(in / "clip.mp4", "1");
    write_file(in / "CLIP.mov", "1");
    write_file(in / "trio.jpg", "1");
    write_file(in / "trio.png", "1");
    write_file(in / "TRIO.webp", "1");
    write_file(in / "sub" / "IMG_0001.jpg", "1");  // the same name in another folder: no conflict
    write_file(in / "sub" / "notes.txt", "abc");
    write_file(in / "Thumbs.db", "abc");
    write_file(in / "README", "abc");
    write_file(in / (EMOJI + " party.jpg"), "12");
    write_file(in / (EMOJI + " party.JPEG"), "12");
    fs::create_symlink(in / "missing", in / "dangling.jpg");  // no file: the run passes it over too

    ScanResult r = scan_inputs({in.string()}, {});
    EXPECT_FALSE(r.cancelled);
    // Thumbs.db is counted here although it appears in no size and no list; the dangling link is
    // not counted at all.
    EXPECT_EQ(r.files_found, 14);
    // Sizes cover every photo, not just those in a group: the single IMG_0001.jpg in sub adds its
    // 1. The three-byte files notes.txt, Thumbs.db and README add to neither sum.
    EXPECT_EQ(r.img_size, 4u + 2 + 1 + 1 + 1 + 1 + 2 + 2);
    EXPECT_EQ(r.vid_size, 7u + 1 + 1);

    // Only the input folder has an entry, since sub holds a single photo. These size checks are
    // ASSERTs because the lines after them index into the result.
    ASSERT_EQ(r.conflict_map.size(), 1u);
    EXPECT_EQ(r.conflict_map[0].first, in.string());
    const auto& groups = r.conflict_map[0].second;
    ASSERT_EQ(groups.size(), 4u);
    // Photos before videos; every path is the folder joined with the name as listed.
    EXPECT_EQ(groups[0].category, "img");
    EXPECT_EQ(groups[1].category, "img");
    EXPECT_EQ(groups[2].category, "img");
    EXPECT_EQ(groups[3].category, "vid");
    // Directory order depends on the file system, so paths are sorted before comparing. Capitals
    // come first in byte order, which puts TRIO.webp ahead of trio.jpg.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::vector<std::string>> img_groups;
    for (int i = 0; i < 3; ++i) img_groups.push_back(sorted(groups[i].paths));
    std::sort(img_groups.begin(), img_groups.end());
    const std::string p = in.string() + "/";
    EXPECT_EQ(img_groups, (std::vector<std::vector<std::string>>{
                              {p + "IMG_0001.JPG", p + "img_0001.heic"},
                              {p + "TRIO.webp", p + "trio.jpg", p + "trio.png"},
                              {p + EMOJI + " party.JPEG", p + EMOJI + " party.jpg"},
                          }));
    EXPECT_EQ(sorted(groups[3].paths), (std::vector<std::string>{p + "CLIP.mov", p + "clip.mp4"}));

    // Unsupported files are listed under their input folder, whatever sub-folder they are in.
    ASSERT_EQ(r.unsupported_map.size(), 1u);
    // The paths are compared unsorted below: a folder's own files come before those of its
    // sub-folders, so README precedes sub/notes.txt.
    EXPECT_EQ(r.unsupported_map[0].first, in.string());
    // A file without an extension is one of them, as the run copies it like one.
    EXPECT_EQ(r.unsupported_map[0].second, (std::vector<std::string>{p + "README", p + "sub/notes.txt"}));
    EXPECT_EQ(r.unsupported_count, 2);
    EXPECT_EQ(unsupported_list_text(r.unsupported_map),
              "Folder: " + in.string() + "\n  - README\n\nFolder: " + p + "sub\n  - notes.txt\n\n");
}

// The test creates none of these files, so the text must come from the map's strings alone. Each
// folder gets one heading per input: 2.pdf joins 1.pdf under /in/sub although top.txt was found
// between them. Every block ends with a blank line, the last one included.
TEST_F(InputScanTest, TheUnsupportedListNamesEachFilesOwnFolder) {
    struct Case {
        const char* what;
        UnsupportedMap map;
        std::string text;
    } cases[] = {
        {"deep below its input folder",
         {{"/root/phone/a", {"/root/phone/a/b/c/d/e/f/x.aae"}}},
         "Folder: /root/phone/a/b/c/d/e/f\n  - x.aae\n\n"},
        {"folders in the order their first file was found",
         {{"/in", {"/in/sub/1.pdf", "/in/top.txt", "/in/sub/2.pdf"}}},
         "Folder: /in/sub\n  - 1.pdf\n  - 2.pdf\n\nFolder: /in\n  - top.txt\n\n"},
        {"one input after another",
         {{"/a", {"/a/x.doc"}}, {"/b", {"/b/c/y.doc"}}},
         "Folder: /a\n  - x.doc\n\nFolder: /b/c\n  - y.doc\n\n"},
        {"a root input", {{"/", {"/notes"}}}, "Folder: /\n  - notes\n\n"},
        {"a control character shown escaped", {{"/in", {"/in/a\nb/x.aae"}}}, "Folder: /in/a\\nb\n  - x.aae\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(unsupported_list_text(c.map), c.text) << c.what;
}

// The count is looked at once per folder, after all its files are added. Going from 100 to 250
// passes 200 without a post, and 250 is no multiple, so only 100 and 300 are reported.
TEST_F(InputScanTest, ProgressOnlyWhenAFolderLandsOnAMultipleOfAHundred) {
    // One folder in each level: 37, 63, 150 and 50 files bring the count to 37, 100, 250, 300.
    fs::path level = dir / "top";
    // Each round fills one folder and then steps a level deeper, which fixes the order in which
    // the scan meets them.
    for (int n : {37, 63, 150, 50}) {
        for (int i = 0; i < n; ++i) write_file(level / ("f" + std::to_string(i) + ".jpg"), "");
        level /= "next";
    }
    std::vector<std::int64_t> posted;
    ScanHooks hooks;
    hooks.progress = [&](std::int64_t n) { posted.push_back(n); };
    ScanResult r = scan_inputs({(dir / "top").string()}, hooks);
    EXPECT_EQ(r.files_found, 300);
    EXPECT_EQ(posted, (std::vector<std::int64_t>{100, 300}));

    // Empty folders post the 0 they stand on, one post each.
    fs::create_directories(dir / "empty" / "inner");
    // The hook holds a reference to this vector, so the posts of the first scan must go before the
    // second one.
    posted.clear();
    scan_inputs({(dir / "empty").string()}, hooks);
    EXPECT_EQ(posted, (std::vector<std::int64_t>{0, 0}));
}

// The missing folder stands first in the list, which shows that the scan carries on after it.
TEST_F(InputScanTest, VanishedInputsAreNamedAndTheRestIsScanned) {
    write_file(dir / "here" / "a.jpg", "1");
    ScanResult r = scan_inputs({(dir / "gone").string(), (dir / "here").string()}, {});
    EXPECT_EQ(r.unreadable_inputs, std::vector<std::string>{(dir / "gone").string()});
    EXPECT_EQ(r.files_found, 1);
}

TEST_F(InputScanTest, CancelStopsBeforeTheNextFolder) {
    write_file(dir / "a" / "x.jpg", "1");
    write_file(dir / "a" / "sub" / "y.jpg", "1");
    write_file(dir / "b" / "z.jpg", "1");
    int asked = 0;
    ScanHooks hooks;
    hooks.cancelled = [&] { return ++asked > 2; };  // the first input folder and its own folder, then cancelled
    ScanResult r = scan_inputs({(dir / "a").string(), (dir / "b").string()}, hooks);
    // What was counted before the cancel is kept: x.jpg is the one file. The input b was not
    // reached, and that does not make it unreadable.
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.files_found, 1);
    EXPECT_TRUE(r.unreadable_inputs.empty());
}

// What the scan records as a file's path is what the per-file task compares, byte for byte, so a
// file the user left out in the duplicate-name dialog is left out by the run.
TEST_F(InputScanTest, TheTaskFindsTheScansPathsInTheSkipList) {
    const fs::path in = dir / "in" / ("写真 " + EMOJI);
    write_file(in / "-dash" / (EMOJI + " [exec touch x].jpg"), "not really a photo");
    // The same name with another extension makes the pair a duplicate group, which is what brings
    // both paths into the conflict map.
    write_file(in / "-dash" / (EMOJI + " [exec touch x].heic"), "nor this");
    ScanResult r = scan_inputs({in.string()}, {});
    ASSERT_EQ(r.conflict_map.size(), 1u);
    const auto paths = r.conflict_map[0].second.at(0).paths;

    RunSettings settings;
    settings.img_s = "1080";
    settings.vid_s = "720";
    settings.vid_f = "Mixed (+mp4)";
    // Both paths of the group go on the skip list, so every file the walk below meets should be
    // skipped.
    settings.conflict_skipped_files = std::make_shared<const std::vector<std::string>>(paths);
    // The task gets folder and name separately from the walk and has to arrive at the very path
    // the scan recorded. A difference of one byte, say in the emoji or the brackets, would give
    // another status.
    walk_input_folder(in.string(), [&](const std::string& folder, const std::vector<std::string>& files) {
        for (const auto& name : files) {
            FileJob job{in.string(), folder, name, settings, (dir / "out").string(), [] { return false; }};
            EXPECT_EQ(process_file_task(job).status_code, TaskStatus::SkippedUserSetting) << name;
        }
        return true;
    });
    // A skipped file must leave no trace, not even a newly made output folder.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace zelvo::ui
