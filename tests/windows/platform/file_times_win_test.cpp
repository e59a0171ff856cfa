#include "platform/file_times.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;
using namespace std::chrono;

namespace {

FileTime at(int y, int mo, int d, int h, int mi, int s, long long ns = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

}  // namespace

// The times set on a file (or folder) are the times read back, to the second and to the 100 ns
// the system keeps, before 1970 and after 2038 too.
TEST(FileTimesWin, TimesAreKeptToTheSecond) {
    TempFolder dir;
    const std::string file = dir / "\xf0\x9f\x93\xb7 IMG_0001.JPG";
    ASSERT_TRUE(write_file(file, "x"));
    ASSERT_TRUE(CreateDirectoryW(widen(dir / "folder").c_str(), nullptr));
    const std::string read_only = dir / "read-only.jpg";
    ASSERT_TRUE(write_file(read_only, "x"));
    ASSERT_TRUE(SetFileAttributesW(widen(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        FileTime atime, mtime;
    };
    const Case cases[] = {
        {at(2024, 2, 29, 23, 59, 59), at(2023, 7, 14, 8, 30, 5)},
        {at(2001, 9, 9, 1, 46, 40, 123456789), at(1980, 1, 1, 0, 0, 0, 999999999)},
        {at(2038, 1, 19, 3, 14, 8, 1), at(2100, 3, 1, 12, 0, 0, 50)},
        {at(1969, 12, 31, 23, 59, 59, 999999999), at(1965, 6, 1, 0, 0, 0, 1)},
    };
    for (const std::string& path : {file, dir / "folder", read_only}) {
        for (const auto& c : cases) {
            std::string err;
            ASSERT_TRUE(set_file_times(path, c.atime, c.mtime, &err)) << path << ": " << err;
            auto got = get_file_times(path);
            ASSERT_TRUE(got.has_value()) << path;
            EXPECT_EQ(floor<seconds>(got->mtime), floor<seconds>(c.mtime)) << path;
            EXPECT_EQ(floor<seconds>(got->atime), floor<seconds>(c.atime)) << path;
            using ticks = duration<long long, std::ratio<1, 10'000'000>>;
            EXPECT_EQ(got->mtime, floor<ticks>(c.mtime)) << path;
        }
    }
    std::string err;
    EXPECT_FALSE(set_file_times(dir / "missing", at(2020, 1, 1, 0, 0, 0), at(2020, 1, 1, 0, 0, 0), &err));
    EXPECT_NE(err.find("missing"), std::string::npos) << err;
    EXPECT_FALSE(get_file_times(dir / "missing").has_value());
}
