/*
 * Checks how a folder tree is summed up as counts and bytes of media files and other files. Each
 * test builds a small tree in a temporary folder, scans it and compares the result. The six
 * numbers are total count and bytes, media count and bytes, then other count and bytes. The tests
 * also cover what the walk leaves out: linked, locked and unreadable folders, and those it has not
 * reached when told to stop.
 */
#include "media/engine/folder_composition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/constants.h"
#include "media/engine/zelvo_folder.h"
#include "platform/folder_lock.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class FolderCompositionTest : public ::testing::Test {
protected:
    // Widening the extension sets outlasts the test that does it, so they are reset here, even
    // after a failed check, before another test counts files.
    void TearDown() override { reset_extension_sets_for_tests(); }
    test::TempDir dir;
};

TEST_F(FolderCompositionTest, MissingEmptyOrFileGivesZeros) {
    EXPECT_EQ(scan_folder_composition((dir / "missing").string()), FolderComposition{});
    EXPECT_EQ(scan_folder_composition(""), FolderComposition{});
    EXPECT_EQ(scan_folder_composition(dir.path().string()), FolderComposition{});
    write_file(dir / "file.jpg", "abc");
    EXPECT_EQ(scan_folder_composition((dir / "file.jpg").string()), FolderComposition{});
}

TEST_F(FolderCompositionTest, CountsMediaAndOtherFilesThroughTheTree) {
    write_file(dir / "IMG.JPG", "12345");              // media, capitals
    write_file(dir / "a" / "clip.mp4", "1234567890");  // media
    write_file(dir / "a" / "b" / "empty.png", "");     // media, zero bytes
    write_file(dir / "a" / ".jpg", "xx");              // no extension: other
    write_file(dir / "a" / "photo.jpg.zip", "xxx");    // only the last dot counts
    write_file(dir / "thumbs.db", "1234");             // counted as other
    write_file(dir / "a" / "desktop.ini", "1");
    write_file(dir / "notes", "123456");
    // What a killed run left behind is no file of the folder's.
    write_file(dir / "a" / ".zelvo-abcdefghij.part.mp4", "partial");
    fs::create_directories(dir / "emptyfolder");
    FolderComposition c = scan_folder_composition(dir.path().string());
    // Media: 5 + 10 + 0 = 15 bytes in 3 files. Other: 2 + 3 + 4 + 1 + 6 = 16 bytes in 5 files.
    // Together that is 8 files and 31 bytes.
    EXPECT_EQ(c, (FolderComposition{8, 31, 3, 15, 5, 16}));
}

TEST_F(FolderCompositionTest, LinksAreNotWalkedAndUnreadableSizesCountAsZero) {
    write_file(dir / "real" / "x.jpg", "123");
    fs::create_directory_symlink(dir / "real", dir / "linked");  // not walked, not a file
    fs::create_symlink(dir / "nowhere.mp4", dir / "broken.mp4");  // a file whose size cannot be read
    FolderComposition c = scan_folder_composition(dir.path().string());
    // x.jpg counts once with 3 bytes; walking the link would count it twice. The broken link adds
    // a file but no bytes.
    EXPECT_EQ(c, (FolderComposition{2, 3, 2, 3, 0, 0}));
}

// The files of a folder below that another run holds as its ZelvoFolder are that run's.
TEST_F(FolderCompositionTest, AFolderAnotherRunHoldsIsNotCounted) {
    write_file(dir / "mine.jpg", "123");
    write_file(dir / "Other" / "Clips" / "clip.mp4", "12345");
    // The lock is on "Other" while the clip lies one folder deeper, so the scan has to pass over
    // the whole subtree.
    auto other = platform::FolderLock::take((dir / "Other").string(), ZELVO_LOCK_NAME);
    ASSERT_EQ(other.outcome, platform::FolderLock::Outcome::Held) << other.error;
    EXPECT_EQ(scan_folder_composition(dir.path().string()), (FolderComposition{1, 3, 1, 3, 0, 0}));
    // Gives up the lock, after which the clip's 5 bytes join the 3 of mine.jpg.
    other.lock.reset();
    EXPECT_EQ(scan_folder_composition(dir.path().string()), (FolderComposition{2, 8, 2, 8, 0, 0}));
}

TEST_F(FolderCompositionTest, WidenedVideoTypesCountAsMedia) {
    write_file(dir / "old.flv", "1234");
    // Scanned before the widening, to show that the same file changes sides because of it.
    EXPECT_EQ(scan_folder_composition(dir.path().string()).other_cnt, 1);
    widen_extension_sets();
    EXPECT_EQ(scan_folder_composition(dir.path().string()).media_cnt, 1);
}

TEST_F(FolderCompositionTest, FolderThatCannotBeListedIsPassedOver) {
    // Root ignores permission bits, so the locked folder would be listed and counted.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    write_file(dir / "locked" / "x.jpg", "123");
    write_file(dir / "open" / "y.jpg", "12");
    fs::permissions(dir / "locked", fs::perms::none);
    FolderComposition c = scan_folder_composition(dir.path().string());
    // Restored before the comparison, so that the temporary folder can be cleared away afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(c, (FolderComposition{1, 2, 1, 2, 0, 0}));
}

TEST_F(FolderCompositionTest, StopEndsTheWalkBeforeTheNextFolder) {
    write_file(dir / "a.jpg", "1");
    write_file(dir / "sub" / "b.jpg", "22");
    int asked = 0;
    // The first question gets false, so the top folder is counted with its 1 byte. The second gets
    // true, so "sub" is never entered.
    EXPECT_EQ(scan_folder_composition(dir.path().string(), [&] { return ++asked > 1; }), (FolderComposition{1, 1, 1, 1, 0, 0}));
    // A stop at the very first question leaves even the top folder uncounted.
    EXPECT_EQ(scan_folder_composition(dir.path().string(), [] { return true; }), FolderComposition{});
}

}  // namespace
}  // namespace zelvo
