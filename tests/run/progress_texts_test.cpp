/*
 * Pins down the exact wording of the progress window's texts: elapsed time, status line, time left
 * with speed, and the manual fixes' estimate. Sizes and seconds are passed in as plain numbers, so
 * tables of cases cover the limits without any waiting.
 */
#include "run/progress_texts.h"

#include <gtest/gtest.h>

using namespace zelvo::run;

namespace {

const std::string WAITING = "Estimating time remaining\u2026 This may take a few minutes. Please wait. ";

TEST(ProgressTexts, ElapsedTime) {
    // Hours are not folded into days, so 360000 s gives 100 hours, and a negative time shows as
    // zero.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "Time Elapsed: 00:00:00"},
        {59, "Time Elapsed: 00:00:59"},
        {3725, "Time Elapsed: 01:02:05"},
        {360000, "Time Elapsed: 100:00:00"},
        {-3, "Time Elapsed: 00:00:00"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(elapsed_text(secs), text) << secs;
}

TEST(ProgressTexts, StatusLineAndBar) {
    EXPECT_EQ(status_text("a.jpg", 0, 0), "Processing... 0% (0.00 B / 0.00 B)\nLast file: a.jpg");
    EXPECT_EQ(progress_fraction(0, 0), 0.0);
    // 99.9 % is cut to 99, so 100 % does not appear while a byte is left.
    EXPECT_EQ(status_text("a.jpg", 999, 1000), "Processing... 99% (999.00 B / 1000.00 B)\nLast file: a.jpg");
    EXPECT_EQ(status_text("a.jpg", 2048, 2048), "Processing... 100% (2.00 KB / 2.00 KB)\nLast file: a.jpg");
    EXPECT_DOUBLE_EQ(progress_fraction(1, 4), 0.25);

    const std::string n35(35, 'x');
    EXPECT_EQ(status_text(n35, 0, 0).substr(status_text(n35, 0, 0).find("Last file: ") + 11), n35);
    // One character over the limit of 35: the first 17 and the last 18 stay around the dots, so
    // only one b is lost.
    const std::string n36 = std::string(17, 'a') + "bb" + std::string(17, 'c');
    const std::string shown = status_text(n36, 0, 0);
    EXPECT_EQ(shown.substr(shown.find("Last file: ") + 11), std::string(17, 'a') + "..." + "b" + std::string(17, 'c'));
}

// A name is escaped first, then shortened: the line shows no control character and is never
// longer than a shortened name.
TEST(ProgressTexts, StatusLineEscapesTheNameBeforeShorteningIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"IMG_0001\n.jpg", "IMG_0001\\n.jpg"},
        // 35 characters as received, 36 once escaped.
        {"Beach day\nwith the whole family.jpg", "Beach day\\nwith t...e whole family.jpg"},
        {"\r\x1b[2J" + std::string(30, 'x') + ".jpg",
         "\\r\\x1b[2J" + std::string(8, 'x') + "..." + std::string(14, 'x') + ".jpg"},
    };
    for (const auto& [name, shown] : cases) {
        const std::string line = status_text(name, 0, 0);
        EXPECT_EQ(line.substr(line.find("Last file: ") + 11), shown) << ::testing::PrintToString(name);
    }
}

TEST(ProgressTexts, Details) {
    // Nothing left to do is decided before the waiting text, also for a total of 0. Exactly 0.1 %
    // done is enough for an estimate: 10 bytes in 100 s is 0.10 B/s, and the other 9990 take 99900
    // s, or 27h 45m. In the last case 500 bytes at 200 B/s take 2.5 s, cut to 2.
    struct Case {
        std::int64_t cur, tot;
        double elap;
        std::string text;
    } cases[] = {
        {0, 0, 10, "Finishing up..."},
        {1000, 1000, 10, "Finishing up..."},
        {999, 1000, 3, "Est. Time Left: 0m 0s  |  Speed: 333.00 B/s"},
        {1, 10000, 100, WAITING},     // under 0.1 % done
        {10, 10000, 100, "Est. Time Left: 27h 45m 0s  |  Speed: 0.10 B/s"},
        {500, 1000, 2, WAITING},      // 2 s or less
        {500, 1000, 2.5, "Est. Time Left: 0m 2s  |  Speed: 200.00 B/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(details_text(c.cur, c.tot, c.elap), c.text) << c.cur << "/" << c.tot;
}

// Hours are left out when there are none, minutes are not, and fractions are cut: 59.9 stays 59 s.
TEST(ProgressTexts, TimeLeft) {
    EXPECT_EQ(time_left_text(3725), "1h 2m 5s");
    EXPECT_EQ(time_left_text(125), "2m 5s");
    EXPECT_EQ(time_left_text(59.9), "0m 59s");
}

TEST(ProgressTexts, ManualFixes) {
    // Too little time has passed for a rate, and that counts first, even with no file left.
    EXPECT_EQ(manual_fix_estimate(0.2, 1, 1), "Calculating...");
    EXPECT_EQ(manual_fix_estimate(0.5, 1, 10), "Calculating...");
    EXPECT_EQ(manual_fix_estimate(2.0, 3, 3), "0m 0s");
    // 1 file per second, 125.7 files left... as the rate gives it.
    EXPECT_EQ(manual_fix_estimate(10.0, 10, 135), "2m 5s");
    EXPECT_EQ(manual_fix_status(1, 3, "a.jpg"), "Zelvorant is inserting create date data. Please wait (1/3)\nFile: a.jpg");
}

}  // namespace
