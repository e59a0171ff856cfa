/*
 * Checks how a list of arguments becomes the text of an ExifTool -@ file, one argument per line.
 * arg_file_line gives an argument back as it stands where ExifTool would read it unchanged, else
 * in the #[CSTR] form, else as nullopt, and build_arg_file joins the lines. The last test closes
 * the loop by running ExifTool on a built file.
 */
#include "media/metadata/arg_file.h"

#include <gtest/gtest.h>

#include "base/constants.h"
#include "platform/process.h"
#include "support/temp_dir.h"

using zelvo::arg_file_line;
using zelvo::build_arg_file;

namespace {

TEST(ArgFileLine, PlainArgumentsStandAsTheyAre) {
    for (std::string arg : {"-charset", "filename=UTF8", "/home/u/Pictures/caf\xc3\xa9/IMG 1.jpg", "-QuickTime:CreateDate=2021:03:15 12:00:00",
                            "$Composite:GPSPosition and not $Keys:GPSCoordinates", "-Keys:GPSCoordinates<Composite:GPSPosition",
                            "C:\\Users\\u\\photo.jpg", "a\tb", "trailing space "}) {
        EXPECT_EQ(arg_file_line(arg), arg) << arg;
    }
}

TEST(ArgFileLine, LinesExifToolWouldAlterUseTheCStringForm) {
    // A newline becomes the two characters \n, and a backslash already there is doubled so that it
    // is not read as an escape: x\y, newline, z gives x\\y\nz. A tab or a quote needs no escape.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/a\nb.jpg", "#[CSTR]/tmp/a\\nb.jpg"},
        {"/tmp/a\r\n-all=.jpg", "#[CSTR]/tmp/a\\r\\n-all=.jpg"},
        {"/tmp/x\\y\nz", "#[CSTR]/tmp/x\\\\y\\nz"},
        {"/tmp/ends in cr\r", "#[CSTR]/tmp/ends in cr\\r"},
        {"#hash.jpg", "#[CSTR]#hash.jpg"},
        {" leading.jpg", "#[CSTR] leading.jpg"},
        {"\tleading.jpg", "#[CSTR]\tleading.jpg"},
        {"", "#[CSTR]"},
        {"-Artist = x", "#[CSTR]-Artist = x"},
        {"-Artist= x", "#[CSTR]-Artist= x"},
        {"q\"uote\nd", "#[CSTR]q\"uote\\nd"},
    };
    for (const auto& [arg, line] : cases) EXPECT_EQ(arg_file_line(arg), line) << arg;
}

TEST(ArgFileLine, AnArgumentThatCannotBeCarriedIsRefused) {
    // $ and @ pass in a plain line, but not together with a line break, which forces the C string
    // form. One such argument makes build_arg_file refuse the whole list.
    EXPECT_EQ(arg_file_line("/tmp/a$b\nc"), std::nullopt);
    EXPECT_EQ(arg_file_line("/tmp/a@b\nc"), std::nullopt);
    EXPECT_EQ(build_arg_file({"-charset", "filename=UTF8", "/tmp/x\n$y"}), std::nullopt);
}

TEST(BuildArgFile, OneLinePerArgumentWithCrLfBetween) {
    EXPECT_EQ(build_arg_file({"-charset", "filename=UTF8", "/tmp/caf\xc3\xa9.jpg"}),
              "-charset\r\nfilename=UTF8\r\n/tmp/caf\xc3\xa9.jpg");
    EXPECT_EQ(build_arg_file({}), "");
}

// ExifTool itself reads every argument back exactly: each is echoed in turn.
TEST(BuildArgFile, ExifToolReadsEveryArgumentBackUnchanged) {
    const std::vector<std::string> args = {
        "plain", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7", "line\nfeed", "carriage\rreturn", "ends\r",
        "#not a comment", "  leading blanks", "back\\slash\nand feed", "-Artist = spaced", "tab\there", "quote\"\nd",
        "dollar $sign", "at @sign",
    };
    std::vector<std::string> lines;
    std::string expected;
    // -echo prints the argument after it and a newline, so the 13 arguments make 26 lines and the
    // output shows each value as ExifTool read it.
    for (const auto& a : args) {
        lines.push_back("-echo");
        lines.push_back(a);
        expected += a + "\n";
    }
    auto content = build_arg_file(lines);
    ASSERT_TRUE(content);
    zelvo::test::TempDir dir;
    zelvo::test::write_file(dir / "args", *content);
    auto r = zelvo::platform::run_process(zelvo::EXIFTOOL_PATH(), {"-@", (dir / "args").string()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.out, expected);
}

}  // namespace
