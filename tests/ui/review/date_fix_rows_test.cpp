/*
 * Checks the text side of the date rows without opening a window: cutting long names, grouping
 * paths by folder, showing modification dates, reading typed dates and wording the warning about
 * invalid ones. The tests call free functions with strings and compare whole results, so order,
 * duplicates and limits are pinned as well as content. Files are written for the modification
 * dates alone, in a temporary folder.
 */
#include "ui/review/date_fix_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "base/helpers.h"
#include "platform/file_times.h"
#include "support/temp_dir.h"

using namespace zelvo;
using namespace zelvo::ui;

namespace {

// A room of `n` characters (code points).
std::function<bool(std::string_view)> room(std::size_t n) {
    // shorten_middle asks a predicate whether a text fits. Counting code points here, instead of
    // measuring a font, lets the expected cuts be worked out by hand.
    return [n](std::string_view t) { return code_point_starts(t).size() <= n; };
}

}  // namespace

TEST(ShortenMiddle, KeepsTheTailWholeAndCutsTheMiddle) {
    const std::string trip = "/storage/emulated/0/WhatsApp/Media/Trip 2019.07";
    const std::string name = "received_1234567890_from_chat.jpeg";
    std::string cjk;
    for (int i = 0; i < 20; ++i) cjk += "\u5199";
    // `tail` and `room` both count code points. With room 30, one goes to the ellipsis and 13 to
    // "/Trip 2019.07"; the 16 left are split 8 and 8, giving "/storage" and "pp/Media". An odd
    // remainder favours the head: "IMG_1" in 4 leaves 3, shown as "IM" and "1".
    struct Case {
        std::string text;
        std::size_t tail, room;
        std::string shown;
    } cases[] = {
        {trip, folder_tail(trip), 100, trip},
        {trip, folder_tail(trip), trip.size(), trip},
        {trip, folder_tail(trip), 30, "/storage\u2026pp/Media/Trip 2019.07"},
        {trip, folder_tail(trip), 15, "/\u2026/Trip 2019.07"},
        {trip, folder_tail(trip), 14, "\u2026/Trip 2019.07"},
        // Not even the last name fits: the whole path is cut in its middle.
        {trip, folder_tail(trip), 9, "/sto\u20269.07"},
        {name, extension_tail(name), 20, "receive\u2026om_chat.jpeg"},
        {name, extension_tail(name), 6, "\u2026.jpeg"},
        {name, extension_tail(name), 1, "\u2026"},
        {"IMG_1", extension_tail("IMG_1"), 4, "IM\u20261"},
        // Characters, not bytes.
        {cjk + ".jpg", 4, 10, "\u5199\u5199\u5199\u2026\u5199\u5199.jpg"},
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.room));
        const std::string got = shorten_middle(c.text, c.tail, room(c.room));
        EXPECT_EQ(got, c.shown);
        // The bound stays at 1 or more because a lone ellipsis is the shortest form a cut text
        // takes in the table.
        EXPECT_LE(code_point_starts(got).size(), std::max<std::size_t>(c.room, 1));
    }
}

TEST(ShortenMiddle, TailsOfFoldersAndFileNames) {
    // The separator before the last name belongs to the tail, so a cut path still shows that a
    // folder name starts there.
    EXPECT_EQ(folder_tail("/out/a/Trip 2019.07"), std::string("/Trip 2019.07").size());
    EXPECT_EQ(folder_tail("C:\\Users\\me\\WhatsApp"), std::string("\\WhatsApp").size());
    // A separator at the very end does not start a name, so the search goes back to the one before
    // "a".
    EXPECT_EQ(folder_tail("/out/a/"), std::string("/a/").size());
    EXPECT_EQ(folder_tail("Camera"), 6u);
    EXPECT_EQ(folder_tail("/out/\u5199\u771F"), 3u);
    EXPECT_EQ(extension_tail("IMG_1.HEIC"), 5u);
    // The last dot decides, giving ".gz"; a dot that opens the name, as in ".hidden", starts no
    // extension.
    EXPECT_EQ(extension_tail("archive.tar.gz"), 3u);
    EXPECT_EQ(extension_tail(".hidden"), 0u);
    EXPECT_EQ(extension_tail("README"), 0u);
}

TEST(GroupByFolder, FoldersAndNamesInTheFolderTreesOrderWhateverTheListsOrder) {
    // As a run may record them: in the order their work ended.
    std::vector<std::string> files = {"/out/b/1.jpg",          "/out/a/IMG_6.jpg", "/out/b/3.mp4",
                                      "/out/c/4.png",          "/out/a/IMG_4.jpg", "/out/b/1.jpg",
                                      "/6.jpg",                "/out/a/IMG_5.jpg", "/out/B2/shot_abc2.jpg",
                                      "/out/B2/shot_abc1.jpg", "/out/a/img_5.jpg", "/out/a/Sub/x.jpg"};
    // Case is ignored first, so "b" stands before "B2" and "B2" before "c"; names equal but for
    // case keep a fixed order, IMG_5 before img_5. The twelve inputs give eleven paths because
    // "/out/b/1.jpg" comes twice and is kept once.
    const std::vector<FolderGroup> want = {
        {"/", {"/6.jpg"}},
        {"/out/a", {"/out/a/IMG_4.jpg", "/out/a/IMG_5.jpg", "/out/a/img_5.jpg", "/out/a/IMG_6.jpg"}},
        {"/out/a/Sub", {"/out/a/Sub/x.jpg"}},
        {"/out/b", {"/out/b/1.jpg", "/out/b/3.mp4"}},
        {"/out/B2", {"/out/B2/shot_abc1.jpg", "/out/B2/shot_abc2.jpg"}},
        {"/out/c", {"/out/c/4.png"}},
    };
    // Flattening the groups to text makes a mismatch print both lists in full.
    auto as_text = [](const std::vector<FolderGroup>& groups) {
        std::string out;
        for (const auto& g : groups) {
            out += g.folder + ":";
            for (const auto& p : g.paths) out += " " + p;
            out += "\n";
        }
        return out;
    };
    const std::string expected = as_text(want);
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(as_text(group_by_folder(files)), expected) << "turn " << turn;
        // The same files are rearranged for the next turn while the expected text stays, so the
        // result cannot lean on arrival order.
        std::reverse(files.begin(), files.end());
        std::rotate(files.begin(), files.begin() + 5, files.end());
    }
    EXPECT_TRUE(group_by_folder({}).empty());
}

TEST(ModDate, LocalDateOrUnknown) {
    std::tm t{};
    // tm counts months from 0, so 2 is March, and -1 leaves daylight saving for mktime to settle.
    // Noon keeps the local date well away from midnight.
    t.tm_year = 2021 - 1900, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 12, t.tm_isdst = -1;
    const auto noon = platform::FileTime(std::chrono::seconds(std::mktime(&t)));
    const ModDate d = mod_date(noon);
    EXPECT_EQ(d.val, "20210304");
    EXPECT_EQ(d.disp, "2021-03-04");
    // Past 2262, where nanoseconds in 64 bits end.
    t = {};
    t.tm_year = 2300 - 1900, t.tm_mon = 5, t.tm_mday = 15, t.tm_hour = 12, t.tm_isdst = -1;
    // Seconds and nanoseconds are passed apart, and the largest fraction must not push the time
    // into another day.
    const auto in_2300 = platform::FileTime::from_parts(std::mktime(&t), 999999999);
    const ModDate later = mod_date(in_2300);
    EXPECT_EQ(later.val, "23000615");
    EXPECT_EQ(later.disp, "2300-06-15");
    const ModDate none = mod_date(std::nullopt);
    EXPECT_EQ(none.val, "");
    EXPECT_EQ(none.disp, "Unknown");
    EXPECT_EQ(mod_date_of("/no/such/file.jpg").disp, "Unknown");

    // A file's own time, read from the disk, on either side of 2262.
    test::TempDir dir;
    const std::string file = (dir / "IMG_0001.jpg").string();
    test::write_file(file, "x");
    // The dates computed from the times directly serve as the expectation for the same times read
    // back from the file.
    for (const auto& [when, shown] : {std::pair{noon, d}, std::pair{in_2300, later}}) {
        ASSERT_TRUE(platform::set_file_times(file, when, when));
        EXPECT_EQ(mod_date_of(file).disp, shown.disp);
        EXPECT_EQ(mod_date_of(file).val, shown.val);
    }
}

TEST(CheckDates, TypedTextsAreReadThroughTheUserDateRules) {
    // A date without a time is given noon, and a month without a day its first day, so "2026-04"
    // becomes 1 April at 12:00:00.
    struct Case {
        std::string typed;
        std::string date;  // "" = empty, "-" = invalid
    } cases[] = {
        {" 20260426 ", "2026:04:26 12:00:00"},
        {"2026-04-26", "2026:04:26 12:00:00"},
        {"2026-04", "2026:04:01 12:00:00"},
        {"2024-02-29", "2024:02:29 12:00:00"},
        {"2100/12/31", "2100:12:31 12:00:00"},
        {"2026-02-31", "-"},  // no such day
        {"2023-02-29", "-"},
        {"26.04.2026", "-"},  // the year comes first
        {"2026", "-"},
        {"1899-12-31", "-"},
        {"2026-13-01", "-"},
        {"YYYYMMDD", "-"},
        {"", ""},
        {"   ", ""},
    };
    std::vector<std::pair<std::string, std::string>> typed;
    // The case's index goes into the file name, so an entry in the result leads back to its case.
    for (size_t i = 0; i < std::size(cases); ++i) typed.emplace_back("/out/f" + std::to_string(i) + ".jpg", cases[i].typed);
    const DateCheck check = check_dates(typed);
    size_t v = 0, bad = 0;
    int empty = 0;
    // Both lists must keep the input's order, so one cursor walks each. Cases 0 to 4 are valid and
    // move `v`; case 5, 31 February, must be the first invalid name, "f5.jpg".
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (c.date.empty()) {
            ++empty;
        } else if (c.date == "-") {
            ASSERT_LT(bad, check.invalid_names.size());
            EXPECT_EQ(check.invalid_names[bad++], "f" + std::to_string(i) + ".jpg") << c.typed;
        } else {
            ASSERT_LT(v, check.valid.size());
            EXPECT_EQ(check.valid[v].first, typed[i].first);
            EXPECT_EQ(check.valid[v++].second, c.date) << c.typed;
        }
    }
    // Cursors that end at the sizes show that neither list holds an extra entry.
    EXPECT_EQ(v, check.valid.size());
    EXPECT_EQ(bad, check.invalid_names.size());
    EXPECT_EQ(check.empty, empty);
}

TEST(CheckDates, SameNameInTwoFoldersIsListedTwice) {
    // Names are reported without their folder, so equal names must not be merged: two files still
    // need a new date.
    const DateCheck check = check_dates({{"/out/a/x.jpg", "nope"}, {"/out/b/x.jpg", "2026-02-30"}});
    EXPECT_EQ(check.invalid_names, (std::vector<std::string>{"x.jpg", "x.jpg"}));
}

TEST(InvalidDatesMessage, TenNamesAtMost) {
    const std::string head =
        "Please ensure you have entered a valid date format (use YYYYMMDD, YYYY-MM-DD, etc.) for the following files:\n";
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    std::string ten;
    // The line break goes before each name but the first, so the list ends without one.
    for (int i = 1; i <= 10; ++i) ten += (i > 1 ? "\n" : "") + names[i - 1];
    // Ten names is the limit itself and adds no closing line; the eleventh is counted and not
    // named.
    EXPECT_EQ(invalid_dates_message({names.begin(), names.begin() + 10}), head + ten);
    EXPECT_EQ(invalid_dates_message({names.begin(), names.begin() + 11}), head + ten + "\n...and 1 more.");
    EXPECT_EQ(invalid_dates_message(names), head + ten + "\n...and 2 more.");
    EXPECT_EQ(invalid_dates_message({"a.jpg"}), head + "a.jpg");
}
