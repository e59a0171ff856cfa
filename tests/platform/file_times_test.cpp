// A file time in two parts, seconds and the nanoseconds within the second, keeps any time a file
// system holds: before 1970 and after 2262, where a count of nanoseconds in 64 bits ends.
#include "platform/file_times.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <ostream>

#include "support/temp_dir.h"

namespace zelvo::platform {
void PrintTo(const FileTime& t, std::ostream* os) { *os << t.seconds << " s " << t.nanoseconds << " ns"; }
}  // namespace zelvo::platform

using namespace zelvo;
using platform::FileTime;

namespace {

const std::int64_t T = 1615802400;       // 2021-03-15 10:00:00
const std::int64_t LATER = 10428093296;  // 2300-06-15 12:34:56

TEST(FileTime, NanosecondsOfAnySizeOrSignAreCarriedIntoTheSeconds) {
    struct Case {
        std::int64_t seconds, nanoseconds;
        std::int64_t want_seconds;
        std::int32_t want_nanoseconds;
    } cases[] = {
        {T, 0, T, 0},
        {T, 999'999'999, T, 999'999'999},
        {T, 1'000'000'000, T + 1, 0},
        {T, 2'500'000'000, T + 2, 500'000'000},
        {T, -1, T - 1, 999'999'999},
        {T, -999'999'999, T - 1, 1},
        {T, -1'000'000'000, T - 1, 0},
        {T, -1'000'000'001, T - 2, 999'999'999},
        {0, -1, -1, 999'999'999},
        {-1, -1, -2, 999'999'999},
        {-1, 1, -1, 1},
        {LATER, -1, LATER - 1, 999'999'999},
        {0, std::numeric_limits<std::int64_t>::min(), -9'223'372'037, 145'224'192},
        {0, std::numeric_limits<std::int64_t>::max(), 9'223'372'036, 854'775'807},
    };
    for (const auto& c : cases) {
        const FileTime t = FileTime::from_parts(c.seconds, c.nanoseconds);
        EXPECT_EQ(t.seconds, c.want_seconds) << c.seconds << " s, " << c.nanoseconds << " ns";
        EXPECT_EQ(t.nanoseconds, c.want_nanoseconds) << c.seconds << " s, " << c.nanoseconds << " ns";
    }
}

// What is set is read back to the nanosecond, on either side of the range 64-bit nanoseconds hold.
TEST(FileTime, AFilesTimesAreReadBackAsTheyWereSet) {
    test::TempDir dir;
    const auto file = (dir / "file").string();
    test::write_file(file, "x");
    const FileTime cases[] = {
        FileTime::from_parts(T, 123'456'789),
        FileTime::from_parts(LATER, 123'456'789),
        FileTime::from_parts(9'223'372'037, 1),  // 2262-04-11, just past where 64-bit nanoseconds end
        FileTime::from_parts(-1, 5),             // 1969-12-31 23:59:59
    };
    for (const FileTime& t : cases) {
        SCOPED_TRACE(std::to_string(t.seconds) + " s " + std::to_string(t.nanoseconds) + " ns");
        ASSERT_TRUE(platform::set_file_times(file, t, t));
        const auto got = platform::get_file_times(file);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->mtime, t);
        EXPECT_EQ(got->atime, t);
    }
}

}  // namespace
