// Which input an output was made from: recorded in JPEGs and ISO media files, kept through
// ExifTool's writes, and what decides "already there" for outputs with and without it.
#include <gtest/gtest.h>
#include <vips/vips8>

#include <chrono>
#include <filesystem>

#include "media/metadata/jpeg_structure.h"
#include "media/metadata/source_mark.h"
#include "platform/file_times.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

platform::FileTimes at(std::int64_t seconds) {
    const platform::FileTime t{std::chrono::seconds(seconds)};
    return {t, t};
}

void set_times(const fs::path& p, std::int64_t seconds) {
    const auto t = at(seconds);
    ASSERT_TRUE(platform::set_file_times(p.string(), t.atime, t.mtime));
}

const std::int64_t T = 1615802400;  // 2021-03-15 10:00:00

TEST(SourceMark, JpegAndVideoOutputsKeepTheirInputsIdentityThroughExifToolWrites) {
    TempDir dir;
    struct Form {
        const char* input;
        const char* output;
        std::vector<std::string> later_write;  // what a date injection writes afterwards
    };
    for (const Form& f : {Form{"in.jpg", "out.jpg", {"-ExifIFD:DateTimeOriginal=2019:07:14 12:00:00"}},
                          Form{"in.mp4", "out.mp4", {"-QuickTime:CreateDate=2019:07:14 12:00:00"}},
                          Form{"in.mov", "out.mov", {"-QuickTime:CreateDate=2019:07:14 12:00:00"}}}) {
        SCOPED_TRACE(f.input);
        const fs::path in = dir / f.input, out = dir / f.output;
        if (fs::path(f.input).extension() == ".jpg") {
            make_jpeg(in);
            make_jpeg(out, "2021:03:15 10:00:00", 80, 60);
        } else {
            make_video(in);
            make_video(out, {.width = 80, .height = 60});
        }
        const auto before = fs::file_size(out);
        EXPECT_FALSE(recorded_source(out.string()));
        ASSERT_TRUE(record_source(in.string(), out.string(), at(T)));
        EXPECT_EQ(recorded_source(out.string()), source_identity(in.string()));
        EXPECT_EQ(platform::get_file_times(out.string())->mtime, at(T).mtime);

        // Recorded again (an input that is itself an output): one record, the newer.
        ASSERT_TRUE(record_source(out.string(), out.string(), at(T)));
        const auto size_once = fs::file_size(out);
        ASSERT_TRUE(record_source(in.string(), out.string(), at(T)));
        EXPECT_EQ(fs::file_size(out), size_once);
        EXPECT_LT(size_once - before, 64u);
        EXPECT_EQ(recorded_source(out.string()), source_identity(in.string()));

        exiftool_write(out, f.later_write);
        EXPECT_EQ(recorded_source(out.string()), source_identity(in.string()));
        EXPECT_EQ(exiftool_read(out, "ImageWidth"), "80");  // still a whole file of its kind
    }

    // The mark is no tag: a JPEG that had none still holds nothing a tool could find a date in.
    const vips::VImage pic = vips::VImage::black(100, 80, vips::VImage::option()->set("bands", 3)) + 77;
    pic.jpegsave((dir / "bare.jpg").c_str(), vips::VImage::option()->set("strip", true));
    ASSERT_TRUE(jpeg_layout(read_file(dir / "bare.jpg"))->bare());
    ASSERT_TRUE(record_source((dir / "in.jpg").string(), (dir / "bare.jpg").string(), at(T)));
    const auto bytes = read_jpeg_file((dir / "bare.jpg").string());
    ASSERT_TRUE(bytes);
    const auto layout = jpeg_layout(*bytes);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->bare());

    // Forms that hold no mark are left as they are.
    make_image(dir / "pic.png");
    write_file(dir / "notes.txt", "notes");
    for (const char* name : {"pic.png", "notes.txt"}) {
        const std::string was = read_file(dir / name);
        EXPECT_TRUE(record_source((dir / "in.jpg").string(), (dir / name).string(), at(T))) << name;
        EXPECT_EQ(read_file(dir / name), was) << name;
        EXPECT_FALSE(recorded_source((dir / name).string())) << name;
    }
}

TEST(SourceMark, TheIdentityTellsFilesApartBySizeAndByBytesAtEitherEnd) {
    TempDir dir;
    const std::string big(400 * 1024, 'x');
    write_file(dir / "a", big);
    std::string end_differs = big, start_differs = big, middle_differs = big;
    end_differs.back() = 'y';
    start_differs.front() = 'y';
    middle_differs[big.size() / 2] = 'y';
    write_file(dir / "end", end_differs);
    write_file(dir / "start", start_differs);
    write_file(dir / "middle", middle_differs);
    write_file(dir / "longer", big + "x");
    write_file(dir / "same", big);
    const auto a = source_identity((dir / "a").string());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, static_cast<std::int64_t>(big.size()));
    for (const char* other : {"end", "start", "middle", "longer"}) EXPECT_NE(source_identity((dir / other).string()), a) << other;
    EXPECT_EQ(source_identity((dir / "same").string()), a);
    EXPECT_FALSE(source_identity((dir / "missing").string()));
}

// "Already there" for each kind of output, with the output's time set apart from its input's.
TEST(SourceMark, AnOutputCountsAsMadeFromItsInputOnlyWhenWhatItHoldsAgrees) {
    enum class Output { SameBytes, OtherBytes, MarkedFromInput, MarkedFromOther };
    struct Case {
        const char* what;
        Output output;
        bool byte_copy;
        std::int64_t apart;  // output time minus input time, seconds
        bool made_from;
        std::int64_t input_time = T;
    };
    const std::int64_t LAST_NANOSECOND_SECOND = 9223372036;  // 2262-04-11 23:47:16, where 64-bit nanoseconds end
    const std::int64_t LATER = 10428093296;                  // 2300-06-15 12:34:56
    const Case cases[] = {
        {"a copy, same time", Output::SameBytes, false, 0, true},
        {"a copy whose input was copied again an hour later", Output::SameBytes, false, -3600, true},
        {"a non-media copy whose input was copied again", Output::SameBytes, true, -3600, true},
        {"an unmarked output, same time", Output::OtherBytes, false, 0, true},
        {"an unmarked output, 1 s newer", Output::OtherBytes, false, 1, true},
        {"an unmarked output, 1 s older", Output::OtherBytes, false, -1, true},
        {"an unmarked output, 2 s newer (FAT)", Output::OtherBytes, false, 2, true},
        {"an unmarked output, 3 s newer", Output::OtherBytes, false, 3, false},
        {"an unmarked output, 10 s newer", Output::OtherBytes, false, 10, false},
        {"an unmarked output, 10 s older", Output::OtherBytes, false, -10, false},
        {"an unmarked output, an hour newer", Output::OtherBytes, false, 3600, false},
        {"an unmarked output, an hour older", Output::OtherBytes, false, -3600, false},
        {"an unmarked output, 90 s newer", Output::OtherBytes, false, 90, false},
        {"a non-media copy with other bytes, same time", Output::OtherBytes, true, 0, false},
        {"an output made from this input, an hour apart", Output::MarkedFromInput, false, 3600, true},
        {"an output made from this input, an hour older", Output::MarkedFromInput, false, -3600, true},
        {"an output made from another file, same time", Output::MarkedFromOther, false, 0, false},
        {"an unmarked output past 2262, same time", Output::OtherBytes, false, 0, true, LATER},
        {"an unmarked output past 2262, 2 s older", Output::OtherBytes, false, -2, true, LATER},
        {"an unmarked output past 2262, 3 s newer", Output::OtherBytes, false, 3, false, LATER},
        {"an unmarked output past 2262, an hour older", Output::OtherBytes, false, -3600, false, LATER},
        {"an unmarked output 1 s past 2262-04-11", Output::OtherBytes, false, 1, true, LAST_NANOSECOND_SECOND},
    };
    TempDir dir;
    make_jpeg(dir / "input.jpg", "2021:03:15 10:00:00");
    make_jpeg(dir / "other.jpg", "2021:03:15 10:00:00", 80, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "out.jpg";
        fs::remove(out);
        switch (c.output) {
            case Output::SameBytes: fs::copy_file(dir / "input.jpg", out); break;
            case Output::OtherBytes: fs::copy_file(dir / "other.jpg", out); break;
            case Output::MarkedFromInput:
                fs::copy_file(dir / "other.jpg", out);
                ASSERT_TRUE(record_source((dir / "input.jpg").string(), out.string(), at(T)));
                break;
            case Output::MarkedFromOther:
                fs::copy_file(dir / "input.jpg", out);
                ASSERT_TRUE(record_source((dir / "other.jpg").string(), out.string(), at(T)));
                break;
        }
        set_times(dir / "input.jpg", c.input_time);
        set_times(out, c.input_time + c.apart);
        EXPECT_EQ(made_from_input((dir / "input.jpg").string(), out.string(), c.byte_copy), c.made_from);
    }
}

}  // namespace
