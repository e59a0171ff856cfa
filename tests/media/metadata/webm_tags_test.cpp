/*
 * Checks the path from an ExifTool listing to the arguments that write a WebM file's date and
 * place into another file. find_webm_tags picks the raw date and location out of the listing, and
 * webm_assignments turns them into arguments, where the forms tested separately for
 * normalise_webm_date and format_coordinate appear again. The inputs are literal strings, so no
 * ExifTool run or media file is needed.
 */
#include "media/metadata/webm_tags.h"

#include <gtest/gtest.h>

using namespace zelvo;

namespace {

using Args = std::vector<std::string>;

// A later line replaces an earlier one only if its value is accepted: the DateUTC and CreateDate
// lines come after CreationDate but are refused, so its date stays. In the same way "north" does
// not clear the location before it, which also comes back without its carriage return.
TEST(FindWebmTags, TakesTheLastMatroskaDateAndLocation) {
    std::string listing =
        "[ExifTool]      ExifToolVersion                 : 12.57\n"
        "[Matroska]      DateTimeOriginal                : 2021:03:04 10:11:12Z\n"
        "[QuickTime]     CreateDate                      : 2019:01:01 00:00:00\n"  // not Matroska
        "[Matroska]      CreationDate                    : 2022-05-06T07:08:09-0500\n"
        "[Matroska]      DateUTC                         : abcd-01-01\n"  // begins with a letter
        "[Matroska]      CreateDate                      : 2021\n"        // too short
        "[Matroska]      Location                        : +48.8584+002.2945+035.000/\r\n"
        "[Matroska]      Location                        : north\n"  // neither "lat" nor "+"
        "no colon here\n";
    WebmTags t = find_webm_tags(listing);
    EXPECT_EQ(t.date, "2022-05-06T07:08:09-0500");
    EXPECT_EQ(t.location, "+48.8584+002.2945+035.000/");

    EXPECT_EQ(find_webm_tags("[Matroska] Location : lat 48 lon 2\n").location, "lat 48 lon 2");
    // Line boundaries beyond LF: vertical tab, NEL and the Unicode line separator.
    t = find_webm_tags("[Matroska] DateUTC : 2020:01:01 00:00:00Z\x0b[Matroska] Location : +1+2\xe2\x80\xa8x\xc2\x85y");
    EXPECT_EQ(t.date, "2020:01:01 00:00:00Z");
    // The location ends before the three bytes of the line separator, so "x" is no part of it. In
    // such literals the character after a hex escape must not be a hex digit, or the compiler
    // reads it into the escape.
    EXPECT_EQ(t.location, "+1+2");
    EXPECT_EQ(find_webm_tags("").date, "");
}

// A date is taken only when it is a capture date once normalised: a zone, "Z" and fractions of a
// second are kept; zeros, blanks, a sign, a date without its time or a field out of range are not.
TEST(FindWebmTags, TakesOnlyACaptureDate) {
    const std::pair<std::string, bool> cases[] = {
        {"2021:03:04 10:11:12Z", true},
        {"2021:03:04 10:11:12.123456001281738Z", true},
        {"2021-03-04T10:11:12-0500", true},
        {"2021-03-04 10:11:12+01:00", true},
        {"0000:00:00 00:00:00", false},
        {"    :  :     :  :  ", false},
        {"-001:01:01 00:00:00", false},
        {"2021:13:04 10:11:12Z", false},
        {"2021:02:29 10:11:12", false},
        {"2021-03-04", false},
        {"20210304", false},
    };
    // An accepted date comes back as it was written, dashes and "T" included; normalising it is
    // left to the later step. 2021 is no leap year, so its 29 February is refused.
    for (const auto& [date, taken] : cases)
        EXPECT_EQ(find_webm_tags("[Matroska]      DateTimeOriginal                : " + date + "\n").date,
                  taken ? date : "")
            << date;
}

TEST(NormaliseWebmDate, GivesExifToolsDateForm) {
    // Only the two dashes inside the date become colons. In "2021-03-04-05" the third dash is the
    // sign of a zone and stays, while a four-digit zone such as -0500 gains its colon. A date
    // without a time passes here, though find_webm_tags refuses it.
    const std::pair<std::string, std::string> cases[] = {
        {"2021-03-04T10:11:12-0500", "2021:03:04 10:11:12-05:00"},
        {"2021:03:04 10:11:12Z", "2021:03:04 10:11:12Z"},
        {"2021-03-04 10:11:12+01:00", "2021:03:04 10:11:12+01:00"},
        {"2021-03-04 10:11:12+0100", "2021:03:04 10:11:12+01:00"},
        {"2021-03-04", "2021:03:04"},
        {"2021-03-04-05", "2021:03:04-05"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalise_webm_date(in), out) << in;
}

TEST(FormatCoordinate, ShortestTextThatReadsBack) {
    // Whole numbers keep ".0", and exponents begin below 0.0001 and at 1e16. The sum 0.1 + 0.2
    // needs all 17 digits, as "0.3" would read back as a different double.
    const std::pair<double, std::string> cases[] = {
        {40.7128, "40.7128"}, {-74.006, "-74.006"}, {40.0, "40.0"},  {0.00001, "1e-05"}, {-0.000015, "-1.5e-05"},
        {0.0001, "0.0001"},   {0.0, "0.0"},         {2.2945, "2.2945"}, {180.0, "180.0"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},      {123456.5, "123456.5"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(format_coordinate(v), text) << v;
}

TEST(WebmAssignments, DatesFirstThenLocation) {
    WebmTags both{"2021-03-04T10:11:12-0500", "+48.8584+002.2945+035.000/"};
    // The lists are compared in order, so moving an argument fails the test. The altitude +035.000
    // is dropped here, as these tags get latitude and longitude only.
    EXPECT_EQ(webm_assignments(both, false).args,
              (Args{"-QuickTime:CreateDate=2021:03:04 10:11:12-05:00", "-QuickTime:DateTimeOriginal=2021:03:04 10:11:12-05:00",
                    "-QuickTime:CreationDate=2021:03:04 10:11:12-05:00", "-AllDates=2021:03:04 10:11:12-05:00",
                    "-GPSCoordinates=48.8584, 2.2945", "-UserData:GPSCoordinates=48.8584, 2.2945",
                    "-Keys:GPSCoordinates=48.8584, 2.2945"}));
    // For a WebM target the date is normalised too, but the location is passed on unchanged,
    // altitude and slash included.
    EXPECT_EQ(webm_assignments(both, true).args,
              (Args{"-Matroska:DateUTC=2021:03:04 10:11:12-05:00", "-Matroska:Location=+48.8584+002.2945+035.000/"}));
    EXPECT_EQ(webm_assignments({"", "+40.7128-074.0060/"}, false).args,
              (Args{"-GPSCoordinates=40.7128, -74.006", "-UserData:GPSCoordinates=40.7128, -74.006",
                    "-Keys:GPSCoordinates=40.7128, -74.006"}));
    EXPECT_EQ(webm_assignments({}, false).args, Args{});
}

TEST(WebmAssignments, LocationsThatAreNoCoordinates) {
    // Contains "lat" but does not begin with a sign: nothing for a QuickTime copy, kept for WebM.
    EXPECT_EQ(webm_assignments({"", "lat 48, lon 2"}, false).args, Args{});
    EXPECT_EQ(webm_assignments({"", "lat 48, lon 2"}, true).args, Args{"-Matroska:Location=lat 48, lon 2"});
    // A group that is no number: the date stays, the error is reported.
    WebmAssignments a = webm_assignments({"2021:03:04 10:11:12Z", "+1.2.3+4.5/"}, false);
    // The four are the date arguments; the unreadable location adds none.
    EXPECT_EQ(a.args.size(), 4u);
    ASSERT_TRUE(a.error);
    EXPECT_NE(a.error->find("+1.2.3"), std::string::npos);
    EXPECT_TRUE(webm_assignments({"", "+.+4/"}, false).error);
    // Digits on one side of the point are enough, so "5." gives 5.0 and ".5" gives 0.5, and the
    // closing slash may be absent. "+." above has no digit at all and is an error.
    EXPECT_EQ(webm_assignments({"", "+5.+.5"}, false).args.front(), "-GPSCoordinates=5.0, 0.5");
}

}  // namespace
