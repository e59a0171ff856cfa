/*
 * Runs transfer_metadata on real photos and videos and checks both sides of it: the ExifTool
 * command lines that the spy recorded, and the tags, times and bytes the files end up with. A
 * transfer is one main run that copies the tags, then for these video copies two runs that fill in
 * GPS fields, and at the end the copy's file times are set. A failed main run ends it before the
 * later steps. The spy is cleared once the test files are made, so the counted calls are those of
 * the transfer alone.
 */
#include "metadata_transfer_fixture.h"

#include <future>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The original says orientation 6, but the copy must say 1, so the reset has to win over the
// copied tag. It is part of the same command, which is why one call is expected.
TEST_F(MetadataTransfer, PhotoFromHeicIsOneRunWithOrientationReset) {
    auto orig = dir / "IMG_0001.heic";
    auto copy = dir / "IMG_0001.jpg";
    test::ExifSpec exif;
    exif.orientation = 6;
    exif.date_time = exif.date_time_original = "2021:03:15 10:20:30";
    test::make_image(orig, exif);
    test::make_image(copy);
    ExifToolSpy::get().clear();

    EXPECT_TRUE(transfer_metadata(orig.string(), copy.string(), ".heic", ATIME, MTIME, true));
    // Access and modification times are different values, with nanoseconds, so swapping or
    // rounding them would show.
    EXPECT_TRUE(has_times(copy, ATIME, MTIME));

    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (Args{"-overwrite_original", "-P", "-tagsFromFile", orig.string(), "-all:all", "-icc_profile",
                                   "-ExifTool:AllDates", "-Orientation=1", "-n", copy.string()}));
    EXPECT_EQ(test::exiftool_read_tags(copy, {"-ExifIFD:DateTimeOriginal", "-IFD0:Orientation#"}),
              (Args{"2021:03:15 10:20:30", "1"}));
    // ExifTool keeps a backup under this name unless it is given -overwrite_original.
    EXPECT_FALSE(std::filesystem::exists(copy.string() + "_original"));
    EXPECT_TRUE(log.messages().empty());
}

// Both GPS runs carry a condition: the copy must have a position and must not yet have the tag
// being written. The order is fixed, UserData first and Keys second, and the times are set after
// them, since each run may rewrite the file.
TEST_F(MetadataTransfer, VideoCopyGetsTagsGpsAndTimes) {
    auto orig = dir / "clip.mov";
    auto copy = dir / "clip.mp4";
    test::make_video(orig, video("2021-03-15T10:20:30Z", {"-metadata", "location=+40.7128-074.0060/"}));
    test::make_video(copy);
    ExifToolSpy::get().clear();

    EXPECT_TRUE(transfer_metadata(orig.string(), copy.string(), ".mov", ATIME, MTIME));
    EXPECT_TRUE(has_times(copy, ATIME, MTIME));

    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (Args{"-overwrite_original", "-P", "-tagsFromFile", orig.string(), "-all:all", "-icc_profile",
                                   "-ExifTool:AllDates", copy.string()}));
    EXPECT_EQ(calls[1].args, gps_rest(orig.string(), "UserData:GPSCoordinates", copy.string()));
    EXPECT_EQ(calls[2].args, gps_rest(orig.string(), "Keys:GPSCoordinates", copy.string()));
    // The # suffix asks for plain numbers, so the location +40.7128-074.0060/ reads back as
    // 40.7128 -74.006 instead of degrees and minutes.
    EXPECT_EQ(test::exiftool_read_tags(copy, {"-QuickTime:CreateDate", "-UserData:GPSCoordinates#", "-Keys:GPSCoordinates#"}),
              (Args{"2021:03:15 10:20:30", "40.7128 -74.006", "40.7128 -74.006"}));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(MetadataTransfer, NonAsciiCopyUsesArgumentFiles) {
    auto orig = dir / "in" / "clip.mp4";
    // The name holds a line break followed by -ver. Written raw into an argument file, which has
    // one argument per line, it would fall apart into two arguments, the second looking like an
    // option.
    auto copy = dir / "\xf0\x9f\x93\xb7 out" / "\xe5\x86\x99\xe7\x9c\x9f\n-ver.mp4";
    std::filesystem::create_directories(orig.parent_path());
    std::filesystem::create_directories(copy.parent_path());
    test::make_video(orig, video("2021-03-15T10:20:30Z"));
    test::make_video(copy);
    ExifToolSpy::get().clear();

    EXPECT_TRUE(transfer_metadata(orig.string(), copy.string(), ".mp4", ATIME, MTIME));
    EXPECT_TRUE(has_times(copy, ATIME, MTIME));

    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 3u);
    // The main run keeps its two options on the command line and adds -@ with the file's path,
    // which makes four; the GPS runs below move everything into the file and have two.
    ASSERT_EQ(calls[0].args.size(), 4u);
    EXPECT_EQ(Args(calls[0].args.begin(), calls[0].args.begin() + 3), (Args{"-overwrite_original", "-P", "-@"}));
    EXPECT_EQ(calls[0].arg_file_args(), (Args{"-charset", "filename=UTF8", "-tagsFromFile", orig.string(), "-all:all",
                                              "-icc_profile", "-ExifTool:AllDates", copy.string()}));
    for (int i : {1, 2}) {
        ASSERT_EQ(calls[i].args.size(), 2u);
        EXPECT_EQ(calls[i].args[0], "-@");
        const char* tag = i == 1 ? "UserData:GPSCoordinates" : "Keys:GPSCoordinates";
        EXPECT_EQ(calls[i].arg_file_args(), concat({"-charset", "filename=UTF8"}, gps_rest(orig.string(), tag, copy.string())));
    }
    // A #[CSTR] line has its escapes decoded by ExifTool, which is how the line break in the name
    // survives. The search starts at the last such line.
    EXPECT_EQ(calls[0].arg_file->find("\r\n", calls[0].arg_file->rfind("#[CSTR]")), std::string::npos)
        << "the copy's line is the last one and has no line end";
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), Args{});
    EXPECT_EQ(test::exiftool_read(copy, "-QuickTime:CreateDate"), "2021:03:15 10:20:30");
}

// ExifTool reads "%d", "%e", "%f", "%t"... in a source name as parts of the copy's own path: an
// original named so must still give its own tags, not those of the file the tokens point at (nor
// none at all, with the run still ending well).
TEST_F(MetadataTransfer, PercentSignsInTheOriginalsPathStillNameTheOriginal) {
    struct Case {
        std::string original;
        std::string copy;
        std::string decoy;  // where the tokens would lead, given another date; empty for none
    };
    // How the decoys come about: in the first case %20t and %20s become nothing, leaving Trip, o
    // and ea. In the third %e becomes the copy's extension, mp4, and in the last %f becomes the
    // copy's base name, x.
    const Case cases[] = {
        {"in/Trip%20to%20sea.mov", "out/Trip%20to%20sea.mp4", "in/Tripoea.mov"},
        {"100%done/clip.mov", "out/clip.mp4", ""},
        {"in/f\xc3\xaate %e.mov", "out/f\xc3\xaate.mp4", "in/f\xc3\xaate mp4.mov"},
        {"in/-%f.mov", "out/x.mov", "in/-x.mov"},
    };
    // The tasks refer to elements of cases, which is declared earlier and so outlives these
    // futures; a future from std::async waits for its task when destroyed.
    std::vector<std::future<void>> made;
    for (const auto& c : cases) {
        for (const auto& f : {c.original, c.copy}) std::filesystem::create_directories((dir / f).parent_path());
        made.push_back(std::async(std::launch::async, [&] { test::make_video(dir / c.original, video("2021-03-15T10:20:30Z")); }));
        if (!c.decoy.empty())
            made.push_back(std::async(std::launch::async, [&] { test::make_video(dir / c.decoy, video("1999-01-01T00:00:00Z")); }));
        made.push_back(std::async(std::launch::async, [&] { test::make_video(dir / c.copy); }));
    }
    // The files must be finished before a transfer reads them, and get also passes on an exception
    // thrown while making one.
    for (auto& m : made) m.get();
    std::vector<std::string> before;
    std::vector<std::future<bool>> transfers;
    for (const auto& c : cases) {
        // Read before this original's own transfer starts, so a write to the original would show
        // in the last comparison.
        before.push_back(test::read_file(dir / c.original));
        transfers.push_back(std::async(std::launch::async, [&] {
            return transfer_metadata((dir / c.original).string(), (dir / c.copy).string(), ".mov", ATIME, MTIME);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(transfers[i].get()) << cases[i].original;
        EXPECT_TRUE(has_times(dir / cases[i].copy, ATIME, MTIME)) << cases[i].original;
    }
    // Reading tags can move the access time, so this waits until the times of all copies have been
    // checked.
    std::vector<std::future<std::string>> dates;
    for (const auto& c : cases)
        dates.push_back(std::async(std::launch::async, [&] { return test::exiftool_read(dir / c.copy, "-QuickTime:CreateDate"); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(dates[i].get(), "2021:03:15 10:20:30") << cases[i].original;
        EXPECT_EQ(test::read_file(dir / cases[i].original), before[i]) << cases[i].original;
    }
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), Args{});
    EXPECT_TRUE(log.messages().empty());
}

// The letter outside ASCII in the copy's name brings in an argument file, so the test also shows
// that it is removed when the run fails. With one call and the old time kept, neither the GPS runs
// nor the setting of times took place.
TEST_F(MetadataTransfer, AFailedMainRunStopsTheTransfer) {
    auto orig = dir / "clip.mp4";
    auto broken = dir / "br\xc3\xb6ken.mp4";
    test::make_video(orig, video("2021-03-15T10:20:30Z"));
    test::write_file(broken, "not a video");
    age(broken);
    ExifToolSpy::get().clear();
    EXPECT_FALSE(transfer_metadata(orig.string(), broken.string(), ".mp4", ATIME, MTIME));
    EXPECT_TRUE(has_mtime(broken, OLD));
    EXPECT_EQ(ExifToolSpy::get().calls().size(), 1u);
    EXPECT_EQ(test::read_file(broken), "not a video");
    EXPECT_EQ(ExifToolSpy::leftover_arg_files(), Args{});
    ASSERT_EQ(log.messages().size(), 1u);
    // rfind with position 0 matches at the start only, so this tests a prefix.
    EXPECT_EQ(log.messages()[0].rfind("Transfer Metadata Error: ", 0), 0u);
}

TEST_F(MetadataTransfer, WithoutExifToolNothingIsDone) {
    auto orig = dir / "a.jpg";
    auto copy = dir / "b.jpg";
    test::make_image(orig);
    test::make_image(copy);
    age(copy);
    std::string before = test::read_file(copy);
    // Set after the pictures are made. The transfer then returns false without logging, and leaves
    // the copy's bytes and time alone.
    ExifToolSpy::get().set_installed(false);
    EXPECT_FALSE(transfer_metadata(orig.string(), copy.string(), ".jpg", ATIME, MTIME, true));
    EXPECT_TRUE(has_mtime(copy, OLD));
    EXPECT_EQ(test::read_file(copy), before);
    EXPECT_TRUE(log.messages().empty());
}

}  // namespace
