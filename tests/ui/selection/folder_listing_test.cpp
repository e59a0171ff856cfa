/*
 * Runs list_sub_folders on real temporary folders and checks which names it returns, in what
 * order, and whether each has sub-folders of its own. The readable flag is checked apart from the
 * list, since an empty list alone does not tell a failure from a folder without sub-folders.
 */
#include "ui/selection/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zelvo::ui {
namespace {

namespace fs = std::filesystem;

// Marks a folder that has sub-folders with a plus sign, so one comparison covers the selection,
// the order and the expanders.
std::vector<std::string> names(const FolderListing& l) {
    std::vector<std::string> out;
    for (const auto& f : l.folders) out.push_back(f.name + (f.has_sub_folders ? "+" : ""));
    return out;
}

TEST(FolderListing, FoldersOnlySortedWithoutCaseHiddenAndSystemNamesLeftOut) {
    test::TempDir dir;
    for (const char* name : {"cherry", "apple", "Banana", ".cache", "Windows", "ProgramData", "$Recycle.Bin",
                             "Recovery", "Boot", "cert", "Program Files", "Users", "-leading dash", "写真",
                             "\xF0\x9F\x8E\x89 Party", "[exec touch x]", "Été"})
        fs::create_directories(dir / name);
    test::write_file(dir / "zfile.jpg", "x");               // files are never listed
    test::write_file(dir / "apple" / "only a file", "x");   // no sub-folder: no expander
    fs::create_directories(dir / "Banana" / ".git");       // a hidden sub-folder still counts
    fs::create_directories(dir / "cherry" / "Windows");     // so does an excluded one
    fs::create_directory_symlink(dir / "Users", dir / "linked");  // a link to a folder is a folder

    FolderListing l = list_sub_folders(dir.path().string());
    EXPECT_TRUE(l.readable);
    // The bracket sorts before apple because names compare in lower case; in byte order it stands
    // before a but after A. Names that start beyond ASCII come last. The link has no plus because
    // its target, Users, is empty.
    std::vector<std::string> expected = {"-leading dash", "[exec touch x]", "apple", "Banana+", "cherry+", "linked",
                                         "Program Files", "Users", "Été", "写真", "\xF0\x9F\x8E\x89 Party"};
    EXPECT_EQ(names(l), expected);
    // A link keeps its own path here and is not replaced by its target.
    for (const auto& f : l.folders) EXPECT_EQ(f.path, (dir / f.name).string());
}

TEST(FolderListing, ExclusionsApplyAtEveryLevelAndPseudoMountsAreLeftOut) {
    test::TempDir dir;
    fs::create_directories(dir / "deep" / "Cert");
    fs::create_directories(dir / "deep" / "boot");
    fs::create_directories(dir / "deep" / "proc");
    fs::create_directories(dir / "deep" / "kept");
    // The second argument takes full paths, here that of proc. Cert and boot are dropped by name,
    // in whatever case they are written.
    FolderListing l = list_sub_folders((dir / "deep").string(), {(dir / "deep" / "proc").string()});
    EXPECT_EQ(names(l), std::vector<std::string>{"kept"});
}

TEST(FolderListing, EmptyAndUnreadableFoldersAreToldApart) {
    test::TempDir dir;
    fs::create_directories(dir / "empty");
    test::write_file(dir / "empty" / "a.jpg", "x");
    FolderListing empty = list_sub_folders((dir / "empty").string());
    EXPECT_TRUE(empty.readable);
    EXPECT_TRUE(empty.folders.empty());

    EXPECT_FALSE(list_sub_folders((dir / "gone").string()).readable);
    // A path that exists but is a file counts as unreadable, just like a missing one.
    EXPECT_FALSE(list_sub_folders((dir / "empty" / "a.jpg").string()).readable);
}

}  // namespace
}  // namespace zelvo::ui
