#include "platform/file_times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/file_time_win.h"
#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;
using namespace std::chrono;

namespace {

FileTime at(int y, int mo, int d, int h, int mi, int s, long long ns = 0) {
    const sys_seconds whole = sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
    return FileTime::from_parts(whole.time_since_epoch().count(), ns);
}

}  // namespace

// The times set on a file (or folder) are the times read back, to the second and to the 100 ns
// the system keeps, before 1970 and after 2038 and 2262 too.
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
        // Past what nanoseconds in 64 bits hold (2262-04-11), within what the Linux file systems
        // under Wine hold (ext4: 2446-05-10).
        {at(2262, 4, 12, 0, 0, 0, 100), at(2300, 6, 15, 12, 34, 56, 123456700)},
        {at(2446, 1, 1, 0, 0, 0), at(2400, 2, 29, 23, 59, 59, 999999900)},
    };
    for (const std::string& path : {file, dir / "folder", read_only}) {
        for (const auto& c : cases) {
            std::string err;
            ASSERT_TRUE(set_file_times(path, c.atime, c.mtime, &err)) << path << ": " << err;
            auto got = get_file_times(path);
            ASSERT_TRUE(got.has_value()) << path;
            EXPECT_EQ(got->mtime.floor_seconds(), c.mtime.floor_seconds()) << path;
            EXPECT_EQ(got->atime.floor_seconds(), c.atime.floor_seconds()) << path;
            EXPECT_EQ(got->mtime, FileTime::from_parts(c.mtime.seconds, c.mtime.nanoseconds / 100 * 100)) << path;
        }
    }
    std::string err;
    EXPECT_FALSE(set_file_times(dir / "missing", at(2020, 1, 1, 0, 0, 0), at(2020, 1, 1, 0, 0, 0), &err));
    EXPECT_NE(err.find("missing"), std::string::npos) << err;
    EXPECT_FALSE(get_file_times(dir / "missing").has_value());
}

// A FILETIME holds 1601 to 30828: a time within is kept to its 100 ns, one outside is clamped to
// the nearest end, never wrapped; a FILETIME of 0 (leave the time alone) is never made.
TEST(FileTimesWin, FiletimeConversionKeepsOrClampsNeverWraps) {
    auto ticks = [](const FILETIME& ft) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    };
    for (const FileTime t : {at(1601, 1, 1, 0, 0, 0, 100), at(1969, 12, 31, 23, 59, 59, 999999900),
                             at(2262, 4, 12, 0, 0, 0), at(3000, 1, 1, 12, 0, 0, 123456700),
                             at(30000, 12, 31, 23, 59, 59, 999999900),
                             // 100 ns before 1970, given as a negative count of nanoseconds
                             FileTime::from_parts(0, -100)})
        EXPECT_EQ(from_filetime(to_filetime(t)), t) << t.seconds;
    EXPECT_EQ(from_filetime(to_filetime(at(3000, 1, 1, 12, 0, 0, 123456789))), at(3000, 1, 1, 12, 0, 0, 123456700));

    const std::int64_t latest = ticks(to_filetime(at(30828, 9, 14, 2, 48, 5)));
    EXPECT_EQ(latest, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ticks(to_filetime(FileTime::from_parts(std::numeric_limits<std::int64_t>::max(), 0))), latest);
    EXPECT_GT(from_filetime(to_filetime(FileTime::from_parts(1'300'000'000'000, 0))), at(30828, 1, 1, 0, 0, 0));  // year 43000
    EXPECT_EQ(ticks(to_filetime(at(1601, 1, 1, 0, 0, 0))), 1);
    EXPECT_EQ(ticks(to_filetime(at(1500, 6, 1, 0, 0, 0))), 1);
    EXPECT_EQ(ticks(to_filetime(FileTime::from_parts(std::numeric_limits<std::int64_t>::min(), 0))), 1);
    // The largest FILETIME there is reads as a time after 30828, not before 1970.
    FILETIME top{0xffffffffu, 0xffffffffu};
    EXPECT_GT(from_filetime(top), at(30828, 1, 1, 0, 0, 0));
}
