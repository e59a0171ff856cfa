#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_reader.h"
#include "support/temp_dir.h"

using namespace zelvo;
using namespace zelvo::platform;

// Lines go to the end whoever else writes there, a file opened again keeps what it held, and
// what was appended is put on the disk on request.
TEST(AppendFile, EveryWriteLandsAtTheEnd) {
    test::TempDir dir;
    const std::string path = (dir / "records").string();
    {
        auto f = AppendFile::open(path);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->append("one\n"));
        ASSERT_TRUE(f->flush());
    }
    auto a = AppendFile::open(path), b = AppendFile::open(path);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->append("two\n"));
    ASSERT_TRUE(b->append("three\n"));
    ASSERT_TRUE(a->append(std::string(100000, 'x') + "\n"));
    ASSERT_TRUE(a->flush());
    ASSERT_TRUE(b->flush());
    EXPECT_EQ(test::read_file(path), "one\ntwo\nthree\n" + std::string(100000, 'x') + "\n");

    std::string error;
    EXPECT_FALSE(AppendFile::open((dir / "missing" / "records").string(), &error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing" / "records").string() + ": No such file or directory");
}

// A file with a second name (a hard link to some other file) is not the program's own: it is not
// appended to, and that other file stays as it was.
TEST(AppendFile, AFileWithASecondNameIsRefused) {
    test::TempDir dir;
    test::write_file(dir / "input.txt", "a note to self.\n");
    std::filesystem::create_hard_link(dir / "input.txt", dir / "records");
    std::string error;
    EXPECT_FALSE(AppendFile::open((dir / "records").string(), &error));
    EXPECT_EQ(error, "cannot open " + (dir / "records").string() + ": " + MORE_THAN_ONE_NAME);
    EXPECT_EQ(test::read_file(dir / "input.txt"), "a note to self.\n");
}
