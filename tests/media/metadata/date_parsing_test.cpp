#include "media/metadata/date_parsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using zelvo::extract_date_from_string;
using zelvo::format_user_date;
using zelvo::is_capture_date;

namespace {

struct NameCase {
    std::string text;
    bool allow_partial;
    std::optional<std::string> expected;
};

const NameCase NAME_CASES[] = {
    // Eight digits at the start or after "-" / "_".
    {"IMG_20210315_123456.jpg", false, "2021:03:15 12:00:00"},
    {"VID-20210315-WA0001.mp4", false, "2021:03:15 12:00:00"},
    {"20210315_101010.jpg", false, "2021:03:15 12:00:00"},
    {"PXL_19991231_235959999.jpg", false, "1999:12:31 12:00:00"},
    {"photo20210315.jpg", false, std::nullopt},  // after a letter, and no separators for the second rule
    // Year, month and day with separators, which need not be the same.
    {"Screenshot 2021-03-15 at 10.20.30.png", false, "2021:03:15 12:00:00"},
    {"2021.03-15.jpg", false, "2021:03:15 12:00:00"},
    {"scan 2021_03_15.tif", false, "2021:03:15 12:00:00"},
    {"2021 03 15", false, "2021:03:15 12:00:00"},
    // The compact rule is searched over the whole name first.
    {"2021-03-15 copy_20200101.jpg", false, "2020:01:01 12:00:00"},
    // Out-of-range and impossible dates are no dates.
    {"IMG_20211301.jpg", false, std::nullopt},
    {"IMG_20210132.jpg", false, std::nullopt},
    {"IMG_20210231.jpg", false, std::nullopt},
    {"IMG_20230229.jpg", false, std::nullopt},
    {"IMG_20240229.jpg", false, "2024:02:29 12:00:00"},
    {"IMG_19000229.jpg", false, std::nullopt},   // 1900 was no leap year
    {"IMG_20000229.jpg", false, "2000:02:29 12:00:00"},
    {"2021-04-31 trip", false, std::nullopt},
    {"2021-04-31 trip", true, "2021:04:01 12:00:00"},  // what is left is the year and month
    // An impossible first candidate does not hide a real date later on.
    {"IMG_20210231_20210305.jpg", false, "2021:03:05 12:00:00"},
    {"2021-02-30 to 2021-03-02", false, "2021:03:02 12:00:00"},
    // Years outside 1900-2099.
    {"IMG_18991231.jpg", false, std::nullopt},
    {"IMG_21000101.jpg", false, std::nullopt},
    {"1899-12-31", true, std::nullopt},
    // Year and month only with allow_partial.
    {"2021-03", false, std::nullopt},
    {"2021-03", true, "2021:03:01 12:00:00"},
    {"Holidays 2019_12", true, "2019:12:01 12:00:00"},
    {"2021-13", true, std::nullopt},
    {"2018-00", true, std::nullopt},
    {"Camera 2018_0042", true, std::nullopt},
    {"2018_00 then 2019.05", true, "2019:05:01 12:00:00"},  // month 00 does not end the search
    // A folder name keeps the part after its last dot: that is the day.
    {"Trip 2021.03.15", false, "2021:03:15 12:00:00"},
    {"Trip 2021.03.15", true, "2021:03:15 12:00:00"},
    {"2021.03.15.jpg", false, "2021:03:15 12:00:00"},
    {"Camera", true, std::nullopt},
    {"", true, std::nullopt},
    {"caf\xc3\xa9 2021-03-15 \xf0\x9f\x8e\x89", false, "2021:03:15 12:00:00"},
};

TEST(ExtractDateFromString, FindsTheFirstRealDateByRule) {
    for (const auto& c : NAME_CASES) {
        EXPECT_EQ(extract_date_from_string(c.text, "YYYY", c.allow_partial), c.expected)
            << "text: " << c.text << ", allow_partial: " << c.allow_partial;
    }
}

TEST(ExtractDateFromString, OtherModesFindNothing) {
    for (const char* mode : {"DDMMYYYY", "yyyy", ""}) {
        EXPECT_EQ(extract_date_from_string("IMG_20210315.jpg", mode, true), std::nullopt) << mode;
        EXPECT_EQ(extract_date_from_string("2021-03", mode, true), std::nullopt) << mode;
    }
    EXPECT_EQ(extract_date_from_string("IMG_20210315.jpg"), "2021:03:15 12:00:00");
}

TEST(FormatUserDate, ReadsTheDigitsAsARealDate) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"2021-03-15", "2021:03:15 12:00:00"},
        {"2021/03/15", "2021:03:15 12:00:00"},
        {"2021.03.15", "2021:03:15 12:00:00"},
        {"20210315", "2021:03:15 12:00:00"},
        {" 2021 - 03 - 15 ", "2021:03:15 12:00:00"},
        {"2021-03", "2021:03:01 12:00:00"},
        {"202103", "2021:03:01 12:00:00"},
        {"2100-12-31", "2100:12:31 12:00:00"},
        {"1900-01-01", "1900:01:01 12:00:00"},
        {"1899-12-31", std::nullopt},
        {"2101-01-01", std::nullopt},
        {"15.03.2021", std::nullopt},        // year 1503
        {"2021-3-15", std::nullopt},         // seven digits
        {"2021-03-15 10:30", std::nullopt},  // twelve digits
        {"2021-02-31", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-02-29", "2024:02:29 12:00:00"},
        {"2100-02-29", std::nullopt},
        {"2021-04-31", std::nullopt},
        {"2021-00-10", std::nullopt},
        {"2021-13", std::nullopt},
        {"2021-03-00", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa1-03-15", std::nullopt},  // Arabic-Indic digits are not read
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(format_user_date(typed), expected) << "typed: " << typed;
}

TEST(IsCaptureDate, OnlyTheCaptureDateFormWithEveryFieldInRange) {
    const struct {
        const char* text;
        bool date;
    } cases[] = {
        {"2021:03:15 10:20:30", true},
        {"2020:02:29 23:59:59", true},
        {"0001:01:01 00:00:00", true},
        {"9999:12:31 23:59:59", true},
        {"2021:03:15T10:20:30", true},
        // What ExifTool prints for QuickTime, Matroska and XMP dates.
        {"2021:03:15 10:20:30+02:00", true},
        {"2021:03:15 10:20:30-05:30", true},
        {"2021:03:15 10:20:30Z", true},
        {"2021:03:15 10:20:30.123Z", true},
        {"2023:05:01 12:34:56.123456001281738Z", true},
        {"2021:03:15 10:20:30.5+01:00", true},
        // Blank, dashed, negative and cut-short forms.
        {"    :  :     :  :  ", false},
        {"    :  :     ", false},
        {"----:--:-- --:--:--", false},
        {"-001:01:01 00:00:00", false},
        {"-2021:03:15 10:20:30", false},
        {"+2021:03:15 10:20:30", false},
        {" 2021:03:15 10:20:30", false},
        {"2021", false},
        {"2021:03:15", false},
        {"2021:03:15 10:20", false},
        {"2021:3:15 10:20:30", false},
        {"2021-03-15 10:20:30", false},
        {"2021-03-15T10:20:30Z", false},
        {"", false},
        {"-", false},
        // Out of range.
        {"0000:00:00 00:00:00", false},
        {"0000:01:01 00:00:00", false},
        {"9999:99:99 99:99:99", false},
        {"2021:13:01 10:00:00", false},
        {"2021:00:10 10:00:00", false},
        {"2021:04:31 10:00:00", false},
        {"2021:02:29 10:00:00", false},
        {"2021:03:00 10:00:00", false},
        {"2021:03:15 24:00:00", false},
        {"2021:03:15 10:60:00", false},
        {"2021:03:15 10:20:60", false},
        {"2021:03:15T99:20:30Z", false},
        // Only a fraction and a zone may follow.
        {"2021:03:15 10:20:30 ", false},
        {"2021:03:15 10:20:30.", false},
        {"2021:03:15 10:20:30.Z", false},
        {"2021:03:15 10:20:30ZZ", false},
        {"2021:03:15 10:20:30+2", false},
        {"2021:03:15 10:20:30+0200", false},
        {"2021:03:15 10:20:30+24:00", false},
        {"2021:03:15 10:20:30+02:60", false},
        {"2021:03:15 10:20:30 DST", false},
        {"2021:03:15 10:20:30\n2021", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_capture_date(c.text), c.date) << c.text;
}

}  // namespace
