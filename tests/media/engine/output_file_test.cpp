#include "media/engine/output_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "media/engine/leftovers.h"
#include "media/engine/zelvo_folder.h"
#include "platform/folder_lock.h"
#include "support/engine_fixtures.h"
#include "support/temp_dir.h"

namespace {

// While set, the two calls below act as on a file system that has neither a rename that refuses
// to replace nor hard links (some network and FUSE file systems); `link_refusal` is the error that
// such a file system gives for a hard link.
std::atomic<bool> no_safe_moves{false};
std::atomic<int> link_refusal{EPERM};
std::atomic<int> refusals{0};

template <class Fn>
Fn next_definition(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
    if (no_safe_moves && (flags & RENAME_NOREPLACE)) {
        ++refusals;
        errno = EINVAL;
        return -1;
    }
    static const auto real = next_definition<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (no_safe_moves) {
        ++refusals;
        errno = link_refusal;
        return -1;
    }
    static const auto real = next_definition<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

namespace zelvo {
namespace {

namespace fs = std::filesystem;

struct NoSafeMoves {
    explicit NoSafeMoves(int link_error) {
        link_refusal = link_error;
        refusals = 0;
        no_safe_moves = true;
    }
    ~NoSafeMoves() { no_safe_moves = false; }
};

TEST(EntryExists, LinksCountEvenWhenTheyLeadNowhere) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(entry_exists((dir / "file").string()));
    EXPECT_TRUE(entry_exists((dir / "folder").string()));
    EXPECT_TRUE(entry_exists((dir / "dangling").string()));
    EXPECT_FALSE(entry_exists((dir / "nowhere").string()));
}

TEST(TempOutput, PublishedOnlyUnderAFreeName) {
    test::TempDir dir;
    std::string err;
    auto temp = TempOutput::create(dir.path().string(), ".jpg", &err);
    ASSERT_TRUE(temp) << err;
    EXPECT_EQ(fs::path(temp->path()).parent_path(), dir.path());
    EXPECT_EQ(fs::path(temp->path()).extension(), ".jpg");
    test::write_file(temp->path(), "new");

    test::write_file(dir / "taken.jpg", "old");
    fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
    EXPECT_EQ(temp->publish((dir / "taken.jpg").string()), TempOutput::Publish::Taken);
    EXPECT_EQ(temp->publish((dir / "dangling.jpg").string()), TempOutput::Publish::Taken);
    EXPECT_EQ(test::read_file(dir / "taken.jpg"), "old");
    EXPECT_FALSE(fs::exists(dir / "nowhere.jpg"));

    EXPECT_EQ(temp->publish((dir / "free.jpg").string()), TempOutput::Publish::Done);
    EXPECT_EQ(test::read_file(dir / "free.jpg"), "new");
    temp.reset();  // a published file stays
    EXPECT_EQ(test::files_in(dir.path()), (std::vector<std::string>{"dangling.jpg", "free.jpg", "taken.jpg"}));
}

// Without either safe way the file is moved only after a test for its name, so an output that
// exists already keeps its bytes (and a link that leads nowhere its place).
TEST(TempOutput, LastResortMoveNeverReplaces) {
    for (int link_error : {EPERM, ENOTSUP, EMLINK}) {
        test::TempDir dir;
        test::write_file(dir / "taken.jpg", "old");
        fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
        auto temp = TempOutput::create(dir.path().string(), ".jpg");
        ASSERT_TRUE(temp);
        test::write_file(temp->path(), "new");
        NoSafeMoves no_safe_moves(link_error);
        std::string err;
        EXPECT_EQ(temp->publish((dir / "taken.jpg").string(), &err), TempOutput::Publish::Taken) << err;
        EXPECT_EQ(temp->publish((dir / "dangling.jpg").string(), &err), TempOutput::Publish::Taken) << err;
        EXPECT_EQ(test::read_file(dir / "taken.jpg"), "old") << link_error;
        EXPECT_TRUE(fs::is_symlink(dir / "dangling.jpg")) << link_error;
        EXPECT_EQ(temp->publish((dir / "free.jpg").string(), &err), TempOutput::Publish::Done) << err;
        EXPECT_EQ(test::read_file(dir / "free.jpg"), "new");
        // Each publish was refused both safe ways before it came to the last resort.
        EXPECT_EQ(refusals, 6) << link_error;
        temp.reset();
        EXPECT_EQ(test::files_in(dir.path()), (std::vector<std::string>{"dangling.jpg", "free.jpg", "taken.jpg"}));
    }
}

TEST(TempOutput, RemovedWhenNotPublished) {
    test::TempDir dir;
    {
        auto temp = TempOutput::create(dir.path().string(), ".mp4");
        ASSERT_TRUE(temp);
        test::write_file(temp->path(), "partial");
    }
    EXPECT_TRUE(test::files_in(dir.path()).empty());
    EXPECT_FALSE(TempOutput::create((dir / "missing").string(), ".mp4"));
}

// What a killed run leaves is known by its name alone, and only such files are cleared away;
// a user's file that merely looks alike stays.
TEST(OurTemporaries, KnownByNameAndClearedThroughTheTree) {
    test::TempDir dir;
    for (const char* suffix : {".mp4", ".jpg", ""}) {
        auto temp = TempOutput::create(dir.path().string(), suffix);
        ASSERT_TRUE(temp);
        EXPECT_TRUE(is_our_temporary_name(fs::path(temp->path()).filename().string())) << temp->path();
    }
    struct Case { const char* name; bool ours; } cases[] = {
        {".zelvo-abcdefghij.part.mp4", true},  {".zelvo-0123456789.part", true},
        {".zelvo-abcdefghij.part.mov_exiftool_tmp", true},
        {".zelvo-ABCDEFGHIJ.part.mp4", false}, {".zelvo-abcdefghi.part.mp4", false},
        {".zelvo-abcdefghij.mp4", false},      {"zelvo-abcdefghij.part.mp4", false},
        {"clip.mp4", false},                   {"clip.part.mp4", false},
        {".zelvo-abcdefgh!j.part.mp4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_our_temporary_name(c.name), c.ours) << c.name;
        test::write_file(dir / "Clips" / "deeper" / c.name, "x");
    }
    test::write_file(dir / "clip.mp4", "output");
    // ExifTool's temporary beside a file it writes a date into goes; one beside a type that never
    // gets a date, or beside nothing, may be the user's and stays.
    test::write_file(dir / "Clips" / "IMG_1.JPG", "output");
    test::write_file(dir / "Clips" / "IMG_1.JPG_exiftool_tmp", "");
    test::write_file(dir / "clip.mp4_exiftool_tmp", "half");
    test::write_file(dir / "notes.txt", "notes");
    test::write_file(dir / "notes.txt_exiftool_tmp", "");
    test::write_file(dir / "gone.jpg_exiftool_tmp", "");
    fs::create_directories(dir / "album.jpg");
    test::write_file(dir / "album.jpg_exiftool_tmp", "");
    EXPECT_TRUE(is_exiftool_leftover((dir / "clip.mp4_exiftool_tmp").string()));
    EXPECT_FALSE(is_exiftool_leftover((dir / "notes.txt_exiftool_tmp").string()));
    EXPECT_EQ(remove_our_temporaries(dir.path().string()), 5);
    for (const auto& f : test::files_in(dir.path()))
        EXPECT_FALSE(is_our_temporary_name(fs::path(f).filename().string())) << f;
    for (const char* kept : {"clip.mp4", "Clips/deeper/clip.part.mp4", "Clips/IMG_1.JPG", "notes.txt",
                             "notes.txt_exiftool_tmp", "gone.jpg_exiftool_tmp", "album.jpg_exiftool_tmp"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    for (const char* gone : {"Clips/IMG_1.JPG_exiftool_tmp", "clip.mp4_exiftool_tmp"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    EXPECT_EQ(remove_our_temporaries((dir / "missing").string()), 0);
}

// A folder below that another run holds as its ZelvoFolder is not entered: its temporaries are
// that run's work in progress. Once it is let go, what is left there is a killed run's.
TEST(OurTemporaries, AFolderAnotherRunHoldsIsLeftAlone) {
    test::TempDir dir;
    test::write_file(dir / "Other" / "Clips" / ".zelvo-abcdefghij.part.mp4", "half");
    auto other = platform::FolderLock::take((dir / "Other").string(), ZELVO_LOCK_NAME);
    ASSERT_EQ(other.outcome, platform::FolderLock::Outcome::Held) << other.error;
    EXPECT_EQ(remove_our_temporaries(dir.path().string()), 0);
    EXPECT_TRUE(fs::exists(dir / "Other" / "Clips" / ".zelvo-abcdefghij.part.mp4"));
    other.lock.reset();
    EXPECT_EQ(remove_our_temporaries(dir.path().string()), 1);
}

// A temporary file that its job ends without publishing goes with what ExifTool left beside it.
TEST(TempOutput, TakesExifToolsLeftoverWithIt) {
    test::TempDir dir;
    {
        auto temp = TempOutput::create(dir.path().string(), ".mp4");
        ASSERT_TRUE(temp);
        test::write_file(temp->path() + "_exiftool_tmp", "half-written tags");
    }
    EXPECT_TRUE(test::files_in(dir.path()).empty());
}

TEST(CopyFileContents, ExactBytesAndPermissions) {
    test::TempDir dir;
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 11));
    test::write_file(dir / "in.bin", big);
    fs::permissions(dir / "in.bin", fs::perms::owner_read | fs::perms::group_read);
    auto temp = TempOutput::create(dir.path().string(), "");
    ASSERT_TRUE(temp);
    std::string err;
    ASSERT_TRUE(copy_file_contents((dir / "in.bin").string(), temp->path(), &err)) << err;
    ASSERT_TRUE(copy_permissions((dir / "in.bin").string(), temp->path(), &err)) << err;
    EXPECT_EQ(test::read_file(temp->path()), big);
    EXPECT_EQ(fs::status(temp->path()).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(copy_file_contents((dir / "missing").string(), temp->path(), &err));
    EXPECT_NE(err.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace zelvo
