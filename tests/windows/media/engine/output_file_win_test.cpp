/*
 * Exercises the life of an output file on a real Windows disk. TempOutput creates a temporary file
 * in a given folder, the test fills it, and publish either moves it to its final name or reports
 * why not; whatever is still unpublished goes when the object does. The other tests cover copies
 * that carry a read-only flag, removal of entries, and file sizes beyond 32 bits. Each test works
 * in a TempFolder of its own.
 */
#include "media/engine/output_file.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

#include <winioctl.h>

using namespace zelvo;
using namespace zelvo::wintest;
using platform::widen;

namespace {

// False for a missing file as well as a writable one. INVALID_FILE_ATTRIBUTES has all bits set, so
// without the first check a missing file would look read-only.
bool read_only(const std::string& path) {
    DWORD a = GetFileAttributesW(widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

// A finished file takes its real name only when that name is free; the file already there is
// left as it was, and a temporary file that was never published is removed.
TEST(OutputFileWin, PublishesOnlyIntoAFreeNameAndLeavesNoTemporaryFile) {
    TempFolder dir;
    std::string err;
    std::string kept_temp;
    {
        auto temp = TempOutput::create(dir.path(), ".jpg", &err);
        ASSERT_TRUE(temp.has_value()) << err;
        EXPECT_EQ(temp->path().rfind(dir.path() + "\\.zelvo-", 0), 0u) << temp->path();
        EXPECT_TRUE(temp->path().ends_with(".jpg"));
        ASSERT_TRUE(write_file(temp->path(), "new"));

        ASSERT_TRUE(write_file(dir / "taken.jpg", "old"));
        EXPECT_EQ(temp->publish(dir / "taken.jpg", &err), TempOutput::Publish::Taken);
        EXPECT_EQ(read_file(dir / "taken.jpg"), "old");
        // A folder holding the name also counts as Taken, not as Failed.
        ASSERT_TRUE(CreateDirectoryW(widen(dir / "folder.jpg").c_str(), nullptr));
        EXPECT_EQ(temp->publish(dir / "folder.jpg", &err), TempOutput::Publish::Taken);
        EXPECT_EQ(temp->publish(dir / "no such folder\\x.jpg", &err), TempOutput::Publish::Failed);
        EXPECT_NE(err.find("no such folder"), std::string::npos) << err;
        // The path is saved because the object is about to go out of scope. Three refused
        // publishes have not removed the file, so a caller can still try another name.
        kept_temp = temp->path();
        EXPECT_TRUE(entry_exists(kept_temp));
    }
    EXPECT_FALSE(entry_exists(kept_temp)) << "the temporary file outlived its failure";

    auto temp = TempOutput::create(dir.path(), ".mp4", &err);
    ASSERT_TRUE(temp.has_value()) << err;
    // Copied before publishing, since path() is empty once the file has its final name.
    std::string temp_path = temp->path();
    ASSERT_TRUE(write_file(temp_path, "finished"));
    // The UTF-8 name includes a four-byte character, which takes two UTF-16 units in a Windows
    // path.
    const std::string final_path = dir / "\xf0\x9f\x8e\x89 \xe5\x86\x99\xe7\x9c\x9f.mp4";
    EXPECT_EQ(temp->publish(final_path, &err), TempOutput::Publish::Done) << err;
    EXPECT_EQ(read_file(final_path), "finished");
    EXPECT_FALSE(entry_exists(temp_path));
    EXPECT_EQ(temp->path(), "");

    EXPECT_FALSE(TempOutput::create(dir / "missing", ".jpg", &err).has_value());
    EXPECT_NE(err.find("missing"), std::string::npos) << err;
}

// A copy that keeps its original's read-only flag is still published, and one that is dropped
// or left behind by a killed run is still removed.
TEST(OutputFileWin, ReadOnlyCopiesArePublishedAndRemoved) {
    TempFolder dir;
    std::string err;
    const std::string original = dir / "original.txt";
    ASSERT_TRUE(write_file(original, "content"));
    ASSERT_TRUE(SetFileAttributesW(widen(original).c_str(), FILE_ATTRIBUTE_READONLY));

    // Contents go in before the permissions because a read-only file cannot be opened for writing.
    // The object is moved out to the caller, so the moved-from one must not remove the file as the
    // lambda ends.
    auto copy_of_original = [&] {
        auto temp = TempOutput::create(dir.path(), "", &err);
        EXPECT_TRUE(temp.has_value()) << err;
        EXPECT_TRUE(copy_file_contents(original, temp->path(), &err)) << err;
        EXPECT_FALSE(read_only(temp->path())) << "the copy must stay writable until it is finished";
        EXPECT_TRUE(copy_permissions(original, temp->path(), &err)) << err;
        EXPECT_TRUE(read_only(temp->path()));
        return std::move(*temp);
    };
    {
        TempOutput temp = copy_of_original();
        EXPECT_EQ(temp.publish(dir / "copy.txt", &err), TempOutput::Publish::Done) << err;
        EXPECT_EQ(read_file(dir / "copy.txt"), "content");
        EXPECT_TRUE(read_only(dir / "copy.txt"));
    }
    std::string dropped;
    {
        TempOutput temp = copy_of_original();
        dropped = temp.path();
    }
    // DeleteFileW refuses a read-only file, so the cleanup has to deal with the flag before it can
    // delete.
    EXPECT_FALSE(entry_exists(dropped)) << "a read-only temporary file was left behind";
    {
        TempOutput temp = copy_of_original();
        dropped = temp.path();
        // Relies on copy.txt from the first block still being there, so it must run before the
        // removal below.
        EXPECT_EQ(temp.publish(dir / "copy.txt", &err), TempOutput::Publish::Taken);
    }
    EXPECT_FALSE(entry_exists(dropped)) << "a read-only temporary file was left behind";

    remove_entry(dir / "copy.txt");
    EXPECT_FALSE(entry_exists(dir / "copy.txt"));
    ASSERT_TRUE(CreateDirectoryW(widen(dir / "empty").c_str(), nullptr));
    // The same call removes an empty folder as well as a read-only file.
    remove_entry(dir / "empty");
    EXPECT_FALSE(entry_exists(dir / "empty"));
}

// Sizes past 4 GB come out whole (a sparse file, so nothing is written).
TEST(OutputFileWin, SizesPastFourGigabytes) {
    TempFolder dir;
    const std::string big = dir / "big.mov";
    HANDLE h = CreateFileW(widen(big).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD unused = 0;
    // Marked sparse before it is extended, so the size takes up almost no disk space. The result
    // is not checked because the reported size does not depend on it.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER size;
    // Cut to 32 bits this would be 705,032,827, a plausible size, so the exact comparison below
    // exposes a lost high half.
    size.QuadPart = 5'000'000'123LL;
    // Moving the pointer alone does not change the size; SetEndOfFile extends the file to it.
    EXPECT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);
    EXPECT_EQ(file_size_of(big), 5'000'000'123LL);
    // A missing file gives no value, which keeps it distinct from an empty file of size 0.
    EXPECT_EQ(file_size_of(dir / "none"), std::nullopt);
}
