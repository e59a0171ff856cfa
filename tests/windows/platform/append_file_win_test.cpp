#include "platform/append_file.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;

// Lines go to the end whoever else writes there, a file opened again keeps what it held, and
// what was appended is put on the disk on request.
TEST(AppendFileWin, EveryWriteLandsAtTheEnd) {
    TempFolder dir;
    const std::string path = dir / "\xf0\x9f\x93\xb7 .zelvorant_sources";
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
    EXPECT_EQ(read_file(path), "one\ntwo\nthree\n" + std::string(100000, 'x') + "\n");

    std::string error;
    EXPECT_FALSE(AppendFile::open(dir / "missing folder\\file", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
