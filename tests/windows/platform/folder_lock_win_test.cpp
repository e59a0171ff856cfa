#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/file_reader.h"
#include "platform/win_text.h"
#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;

// One holder at a time; the lock file goes with its holder, and the folder can be taken again.
TEST(FolderLockWin, OneHolderAtATime) {
    TempFolder dir;
    auto first = FolderLock::take(dir.path(), ".zelvorant_lock");
    ASSERT_EQ(first.outcome, FolderLock::Outcome::Held) << first.error;
    auto second = FolderLock::take(dir.path(), ".zelvorant_lock");
    EXPECT_EQ(second.outcome, FolderLock::Outcome::Taken) << second.error;
    first.lock.reset();
    EXPECT_EQ(GetFileAttributesW(widen(dir / ".zelvorant_lock").c_str()), INVALID_FILE_ATTRIBUTES);
    auto again = FolderLock::take(dir.path(), ".zelvorant_lock");
    EXPECT_EQ(again.outcome, FolderLock::Outcome::Held) << again.error;
}

// Only a regular file is read; a folder at the name is not, and a missing one is told apart.
TEST(FileReaderWin, OnlyARegularFileIsRead) {
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "records", "one\ntwo\n"));
    auto f = FileReader::open(dir / "records");
    ASSERT_EQ(f.outcome, FileReader::Outcome::Opened) << f.error;
    EXPECT_EQ(f.file->size(), 8);
    char buffer[16];
    EXPECT_EQ(f.file->read(buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "one\ntwo\n");
    EXPECT_EQ(f.file->read(buffer, sizeof buffer), 0);

    ASSERT_TRUE(CreateDirectoryW(widen(dir / "folder").c_str(), nullptr));
    auto folder = FileReader::open(dir / "folder");
    EXPECT_EQ(folder.outcome, FileReader::Outcome::NotRegular);
    EXPECT_EQ(folder.error, "it is a folder, not a file");
    EXPECT_EQ(FileReader::open(dir / "missing").outcome, FileReader::Outcome::Missing);
}
