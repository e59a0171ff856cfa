/*
 * Checks when a file is reported as needing a capture date: check_file_metadata returns true for
 * one without a usable date. Where a photo's own EXIF holds one, or a JPEG has no metadata at all,
 * the answer comes without ExifTool; otherwise ExifTool is asked for a tag list picked by
 * extension. The tests make files in a temporary folder, run the check and compare the answer, and
 * many also compare the calls the spy recorded. That log is shared, so such tests clear it after
 * making their files and before the checks.
 */
#include "media/metadata/capture_date.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <vips/vips8>

#include "base/constants.h"
#include "base/image_library.h"
#include "exiftool_spy.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

using namespace zelvo;
using zelvo::test::ExifSpec;
using zelvo::test::ExifToolSpy;
using zelvo::test::TempDir;

namespace {

using Args = std::vector<std::string>;

// Order counts: expect_asks compares these lists element by element with the tags of the recorded
// call.
const Args PHOTO_TAGS = {"-DateTimeOriginal", "-CreateDate", "-ExifIFD:CreateDate", "-Composite:CreateDate", "-ModifyDate"};
const Args VIDEO_TAGS = {"-QuickTime:CreateDate", "-QuickTime:MediaCreateDate", "-CreationDate", "-DateTimeOriginal"};
const Args WEBM_TAGS = {"-Matroska:DateTimeOriginal"};

ExifSpec dates(std::string dt, std::string original = "", std::string digitized = "") {
    ExifSpec e;
    e.date_time = std::move(dt);
    e.date_time_original = std::move(original);
    e.date_time_digitized = std::move(digitized);
    return e;
}

test::VideoSpec created(std::string when) {
    test::VideoSpec v;
    v.creation_time = std::move(when);
    return v;
}

// GoogleTest builds the fixture anew for each test, so no test sees the files of another.
class CaptureDate : public test::ExifToolSpyTest {
protected:
    TempDir dir;
};

// A usable date in the photo's own EXIF decides without ExifTool, in IFD0 or the Exif sub-IFD.
TEST_F(CaptureDate, PhotoExifDateNeedsNoExifTool) {
    struct Case {
        std::string name;
        ExifSpec exif;
    };
    // A field that holds no real date does not end the search: with zeros in date_time,
    // date_time_original still decides.
    std::vector<Case> cases = {
        {"dt.jpg", dates("2021:03:15 10:20:30")},
        {"zeros-then-original.jpg", dates("0000:00:00 00:00:00", "2021:03:15 10:20:30")},
        {"digitized.JPEG", dates("", "", "2021:03:15 10:20:30")},
        {"zone.jpg", dates("2021:03:15 10:20:30+02:00")},
        {"dated.png", dates("", "2021:03:15 10:20:30")},
        {"dated.webp", dates("2021:03:15 10:20:30")},
        {"impossible-then-original.jpg", dates("9999:99:99 99:99:99", "2021:03:15 10:20:30")},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x93\xb7 [1].jpg", dates("2021:03:15 10:20:30")},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories((dir / c.name).parent_path());
        test::make_image(dir / c.name, c.exif);
    }
    ExifToolSpy::get().clear();
    for (const auto& c : cases) EXPECT_FALSE(check_file_metadata((dir / c.name).string())) << c.name;
    EXPECT_EQ(ExifToolSpy::get().calls().size(), 0u);
}

struct AskCase {
    std::string name;
    bool expected;
    Args tags;
};

// Needs an empty call log on entry, as it expects exactly one recorded call per case. The checks
// can end in any order, so a call is matched to its case by path and not by position.
void expect_asks(const std::vector<AskCase>& cases, const TempDir& dir) {
    // Each case is one ExifTool run; they run side by side, then each is checked on its own.
    std::vector<std::future<bool>> results;
    for (const auto& c : cases) {
        std::string p = (dir / c.name).string();
        // p is captured by value because the thread can outlive this turn of the loop.
        results.push_back(std::async(std::launch::async, [p] { return check_file_metadata(p); }));
    }
    // get() waits for its thread, so the log is read only after the last check has ended.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i].get(), cases[i].expected) << cases[i].name;
    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), cases.size());
    for (const auto& call : calls) {
        Args tags;
        // The tags start at the third argument and end at -charset or -@: for a WebM, just
        // -Matroska:DateTimeOriginal is collected.
        for (size_t i = 2; i < call.args.size() && call.args[i] != "-charset" && call.args[i] != "-@"; ++i)
            tags.push_back(call.args[i]);
        std::string file = call.file();
        bool matched = false;
        for (const auto& c : cases)
            if (file == (dir / c.name).string()) {
                EXPECT_EQ(tags, c.tags) << c.name;
                matched = true;
            }
        EXPECT_TRUE(matched) << file;
    }
}

TEST_F(CaptureDate, ExifToolDecidesWithTheTagsOfTheType) {
    test::make_image(dir / "nodate.jpg");
    test::make_image(dir / "zeros.jpg", dates("0000:00:00 00:00:00", "0000:00:00 00:00:00"));
    test::make_image(dir / "short.jpg", dates("", "2021"));  // a year alone is no date
    test::make_image(dir / "plain.png");
    test::make_video(dir / "dated.mp4", created("2021-03-15T10:20:30Z"));
    test::make_video(dir / "undated.mp4");
    test::make_video(dir / "dated.MOV", created("2021-03-15T10:20:30Z"));
    // The text after the newline looks like an option. The path must still reach ExifTool as one
    // argument for the date to be found.
    test::make_video(dir / "\xc3\xa9t\xc3\xa9\n-ver.mp4", created("2021-03-15T10:20:30Z"));
    test::make_video(dir / "dated.webm", created("2021-03-15T10:20:30Z"));
    test::make_video(dir / "undated.webm");
    // The content is no picture, so the photo tags can only come from the extension.
    test::write_file(dir / "photo.heic", "not really a HEIC file");
    ExifToolSpy::get().clear();
    expect_asks(
        {
            {"nodate.jpg", true, PHOTO_TAGS},
            {"zeros.jpg", true, PHOTO_TAGS},
            {"short.jpg", true, PHOTO_TAGS},
            {"plain.png", true, PHOTO_TAGS},
            {"dated.mp4", false, VIDEO_TAGS},
            {"undated.mp4", true, VIDEO_TAGS},
            {"dated.MOV", false, VIDEO_TAGS},
            {"\xc3\xa9t\xc3\xa9\n-ver.mp4", false, VIDEO_TAGS},
            // The date FFmpeg writes into a WebM is ExifTool's Matroska DateTimeOriginal.
            {"dated.webm", false, WEBM_TAGS},
            {"undated.webm", true, WEBM_TAGS},
            {"photo.heic", true, PHOTO_TAGS},
        },
        dir);
}

// A date whose month, day, hour, minute or second is out of range names no moment, and a value
// in any other form than the capture date's (blank, dashed, negative, cut short) is none either:
// the file needs a date, whether the photo's own EXIF or ExifTool is read.
TEST_F(CaptureDate, AnOutOfRangeOrMalformedDateCountsAsNone) {
    const std::vector<std::pair<std::string, std::string>> photos = {
        {"all-nines.jpg", "9999:99:99 99:99:99"}, {"month-13.jpg", "2021:13:01 10:00:00"},
        {"day-32.png", "2021:01:32 10:00:00"},    {"hour-24.jpg", "2021:01:01 24:00:00"},
        {"minute-60.jpg", "2021:01:01 10:60:00"}, {"second-60.webp", "2021:01:01 10:00:60"},
        {"blank.jpg", "    :  :     :  :  "},    {"blank-short.jpg", "    :  :     "},
        {"dashes.png", "----:--:-- --:--:--"},   {"negative.jpg", "-001:01:01 00:00:00"},
        {"date-only.tif", "2021:03:15"},          {"year-zero.jpg", "0000:01:01 00:00:00"},
    };
    std::vector<AskCase> cases;
    for (const auto& [name, date] : photos) {
        // All three EXIF fields get the same bad value, so no good one is left to fall back on.
        test::make_image(dir / name, dates(date, date, date));
        cases.push_back({name, true, PHOTO_TAGS});
    }
    // A video's Apple creation date is text of any form; the container's own dates are zero.
    for (const auto& [name, date] : std::vector<std::pair<std::string, std::string>>{
             {"blank.mov", "    :  :     :  :  "}, {"negative.mp4", "-001:01:01 00:00:00"}, {"year.mov", "2021"}}) {
        test::VideoSpec v;
        // use_metadata_tags lets FFmpeg write this key into the file, where ExifTool reads it as
        // CreationDate, the third of VIDEO_TAGS.
        v.extra_args = {"-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.creationdate=" + date};
        test::make_video(dir / name, v);
        cases.push_back({name, true, VIDEO_TAGS});
    }
    ExifToolSpy::get().clear();
    expect_asks(cases, dir);
}

// The forms ExifTool gives real dates in count: a zone, "Z" and fractions of a second.
TEST_F(CaptureDate, DatesWithAZoneOrFractionCount) {
    std::vector<AskCase> cases;
    // The dashed text is not the form that is judged: ExifTool prints 2021-03-15T10:20:30+0200 as
    // 2021:03:15 10:20:30+02:00.
    for (const auto& [name, date] : std::vector<std::pair<std::string, std::string>>{
             {"apple-zone.mov", "2021-03-15T10:20:30+0200"}, {"apple-utc.mp4", "2021-03-15T10:20:30Z"}}) {
        test::VideoSpec v;
        v.extra_args = {"-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.creationdate=" + date};
        test::make_video(dir / name, v);
        cases.push_back({name, false, VIDEO_TAGS});
    }
    test::make_video(dir / "fraction.webm", created("2021-03-15T10:20:30.123456Z"));
    cases.push_back({"fraction.webm", false, WEBM_TAGS});
    test::make_image(dir / "xmp-zone.jpg");
    // The date goes into XMP alone, so the photo's EXIF cannot settle the matter and the
    // -DateTimeOriginal request, which names no group, has to find it.
    test::exiftool_write(dir / "xmp-zone.jpg", {"-XMP-exif:DateTimeOriginal=2021:03:15 10:20:30.25+05:30"});
    cases.push_back({"xmp-zone.jpg", false, PHOTO_TAGS});
    ExifToolSpy::get().clear();
    expect_asks(cases, dir);
}

// A JPEG with no metadata segment at all holds nothing ExifTool could read a date from: it is not
// asked. A comment, an XMP packet or bytes after the picture are for ExifTool to judge.
TEST_F(CaptureDate, AJpegWithoutAnyMetadataNeedsNoExifTool) {
    ASSERT_TRUE(image_library_ready());
    vips::VImage pic = vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3)) + 50;
    pic.jpegsave((dir / "bare.jpg").c_str(), vips::VImage::option()->set("strip", true));
    const std::string bare = test::read_file(dir / "bare.jpg");
    test::write_file(dir / "bare.jpeg", bare);
    test::write_file(dir / "trailer.jpg", bare + "2021:03:15 10:20:30");
    // The comment segment goes right after the two bytes of the start marker. Its length 7 counts
    // the two length bytes and the five of "hello"; with its own marker that makes 9 bytes, given
    // outright because the zero byte would end a C string.
    test::write_file(dir / "comment.jpg", bare.substr(0, 2) + std::string("\xFF\xFE\x00\x07hello", 9) + bare.substr(2));
    // Drops the two-byte end marker. The picture still has no metadata, but a JPEG cut short is
    // left to ExifTool.
    test::write_file(dir / "cut.jpg", bare.substr(0, bare.size() - 2));
    ExifToolSpy::get().clear();
    for (const char* name : {"bare.jpg", "bare.jpeg"}) EXPECT_TRUE(check_file_metadata((dir / name).string())) << name;
    EXPECT_EQ(ExifToolSpy::get().calls().size(), 0u);
    expect_asks({{"trailer.jpg", true, PHOTO_TAGS}, {"comment.jpg", true, PHOTO_TAGS}, {"cut.jpg", true, PHOTO_TAGS}},
                dir);
}

TEST_F(CaptureDate, WidenedVideoTypesGetTheVideoTags) {
    // clip.flv is never created: the tags follow from the name, and a missing file counts as
    // undated.
    expect_asks({{"clip.flv", true, PHOTO_TAGS}}, dir);
    ExifToolSpy::get().clear();
    widen_extension_sets();
    expect_asks({{"clip.flv", true, VIDEO_TAGS}}, dir);
}

TEST_F(CaptureDate, BrokenMissingAndUnreadableFilesNeedADate) {
    // The size 20 is given because of the zeros inside. The EXIF header is well formed up to its
    // offset to the first directory, 0x7fffffff in little-endian order, which lies far past the
    // end of the file.
    test::write_file(dir / "corrupt.jpg", std::string("\xff\xd8\xff\xe1\x00\x10" "Exif\0\0II*\0\xff\xff\xff\x7f", 20));
    test::write_file(dir / "empty.jpg", "");
    test::write_file(dir / "text.mp4", "this is no video");
    std::string before = test::read_file(dir / "corrupt.jpg");
    for (const char* name : {"corrupt.jpg", "empty.jpg", "text.mp4", "missing.jpg", "missing.mov"})
        EXPECT_TRUE(check_file_metadata((dir / name).string())) << name;
    EXPECT_EQ(test::read_file(dir / "corrupt.jpg"), before);
}

TEST_F(CaptureDate, AnUnreadableFileNeedsADate) {
    // Root ignores permission bits, so mode 0 would not stop the read and the real date in the
    // file would be found.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::make_video(dir / "locked.mp4", created("2021-03-15T10:20:30Z"));
    ::chmod((dir / "locked.mp4").c_str(), 0);
    EXPECT_TRUE(check_file_metadata((dir / "locked.mp4").string()));
}

// Here false does not mean that a date was found: without ExifTool even missing.mov is not
// reported, whereas with ExifTool installed it counts as undated.
TEST_F(CaptureDate, WithoutExifToolEveryFileCountsAsDated) {
    test::make_image(dir / "nodate.jpg");
    test::make_video(dir / "undated.mp4");
    ExifToolSpy::get().set_installed(false);
    EXPECT_FALSE(check_file_metadata((dir / "nodate.jpg").string()));
    EXPECT_FALSE(check_file_metadata((dir / "undated.mp4").string()));
    EXPECT_FALSE(check_file_metadata((dir / "missing.mov").string()));
}

}  // namespace
