#include "run/date_search.h"

#include <gtest/gtest.h>

using namespace zelvo::run;

namespace {

TEST(DateSearch, FileNameThenFullThenPartialFolderDates) {
    const std::string out = "/media/Backup";
    struct Case {
        std::string path;
        std::optional<FoundDate> want;
    } cases[] = {
        {out + "/Camera/IMG_20190714_101500.jpg", FoundDate{"2019:07:14 12:00:00", "Filename (YYYY)"}},
        {out + "/Camera/Trip 2019-07-14/IMG_0001.jpg",
         FoundDate{"2019:07:14 12:00:00", "Folder-Full 'Trip 2019-07-14'"}},
        {out + "/Camera/Trip 2019-07/IMG_0001.jpg", FoundDate{"2019:07:01 12:00:00", "Folder-Partial 'Trip 2019-07'"}},
        // A full date further out wins over a partial one nearer the file.
        {out + "/Camera/2018-05-06 Party/2019-07/IMG_0001.jpg",
         FoundDate{"2018:05:06 12:00:00", "Folder-Full '2018-05-06 Party'"}},
        // The input's own sub-folder is searched.
        {out + "/Holiday 2020.08.01/a/IMG_0001.jpg",
         FoundDate{"2020:08:01 12:00:00", "Folder-Full 'Holiday 2020.08.01'"}},
        {out + "/Camera/IMG_0001.jpg", std::nullopt},
        // No such day: only the year and month count.
        {out + "/Camera/2019-02-30/IMG_0001.jpg",
         FoundDate{"2019:02:01 12:00:00", "Folder-Partial '2019-02-30'"}},
        // Of two dated folders the one nearer the file wins, whatever their kind.
        {out + "/Camera/2018-05-06 Party/Trip 2019-07-14/IMG_0001.jpg",
         FoundDate{"2019:07:14 12:00:00", "Folder-Full 'Trip 2019-07-14'"}},
        {out + "/Holiday 2020.08.01/2020-08-03/IMG_0001.jpg",
         FoundDate{"2020:08:03 12:00:00", "Folder-Full '2020-08-03'"}},
        {out + "/Camera/2018-05/Trip 2019-07/IMG_0001.jpg",
         FoundDate{"2019:07:01 12:00:00", "Folder-Partial 'Trip 2019-07'"}},
    };
    for (const auto& c : cases) {
        auto got = find_date_for_copy(c.path, out);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.path;
        if (got) {
            EXPECT_EQ(got->date, c.want->date) << c.path;
            EXPECT_EQ(got->method, c.want->method) << c.path;
        }
    }
}

TEST(DateSearch, NeverLooksAtTheOutputFolderOrAbove) {
    // The output folder's own path holds full and partial dates; none of them may be used.
    const std::string out = "/media/2015-01-01 Backups/Zelvo 2016-02";
    EXPECT_FALSE(find_date_for_copy(out + "/Camera/IMG_0001.jpg", out).has_value());
    EXPECT_FALSE(find_date_for_copy(out + "/IMG_0001.jpg", out).has_value());
    EXPECT_FALSE(find_date_for_copy(out + "/Camera/", out + "/").has_value());
    auto partial = find_date_for_copy(out + "/Camera/2019-07/IMG_0001.jpg", out + "/");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->method, "Folder-Partial '2019-07'");
    // A copy somewhere else entirely is searched by its name alone.
    EXPECT_FALSE(find_date_for_copy("/elsewhere/2019-07-14/IMG_0001.jpg", out).has_value());
}

}  // namespace
