#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/append_file.h"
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

// Whether a folder is held is seen without taking it from its holder; a file left at the name
// with nobody holding it, or nothing there, is not held, and the probe makes nothing.
TEST(FolderLockWin, TakenIsSeenFromOutside) {
    TempFolder dir;
    EXPECT_FALSE(FolderLock::taken(dir.path(), ".zelvorant_lock"));
    EXPECT_EQ(GetFileAttributesW(widen(dir / ".zelvorant_lock").c_str()), INVALID_FILE_ATTRIBUTES);
    auto held = FolderLock::take(dir.path(), ".zelvorant_lock");
    ASSERT_EQ(held.outcome, FolderLock::Outcome::Held) << held.error;
    EXPECT_TRUE(FolderLock::taken(dir.path(), ".zelvorant_lock"));
    EXPECT_TRUE(FolderLock::taken(dir.path(), ".zelvorant_lock"));
    held.lock.reset();
    ASSERT_TRUE(write_file(dir / ".zelvorant_lock", ""));
    EXPECT_FALSE(FolderLock::taken(dir.path(), ".zelvorant_lock"));
    EXPECT_EQ(FolderLock::take(dir.path(), ".zelvorant_lock").outcome, FolderLock::Outcome::Held);
}

// A lock file, or a file of the program's own that it reads or appends to, that has a second name
// (a hard link to some other file) is refused, and that file stays as it was.
TEST(FolderLockWin, AFileWithASecondNameIsRefused) {
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "input.txt", "a note to self.\n"));
    for (const char* name : {".zelvorant_lock", ".zelvorant_sources"})
        ASSERT_TRUE(CreateHardLinkW(widen(dir / name).c_str(), widen(dir / "input.txt").c_str(), nullptr)) << name;
    auto lock = FolderLock::take(dir.path(), ".zelvorant_lock");
    EXPECT_EQ(lock.outcome, FolderLock::Outcome::Failed);
    EXPECT_NE(lock.error.find(MORE_THAN_ONE_NAME), std::string::npos) << lock.error;
    auto read = FileReader::open(dir / ".zelvorant_sources");
    EXPECT_EQ(read.outcome, FileReader::Outcome::NotRegular);
    EXPECT_EQ(read.error, MORE_THAN_ONE_NAME);
    std::string error;
    EXPECT_FALSE(AppendFile::open(dir / ".zelvorant_sources", &error));
    EXPECT_NE(error.find(MORE_THAN_ONE_NAME), std::string::npos) << error;
    EXPECT_EQ(read_file(dir / "input.txt"), "a note to self.\n");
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
