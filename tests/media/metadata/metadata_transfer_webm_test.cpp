/*
 * Covers transfer_metadata when a WebM file is the original, the copy or both. For a WebM original
 * the tags are first read in a run of their own, and the date and location found there are handed
 * to the main run as explicit assignments, since the copy stores them under other tag names. A bad
 * location costs only the location, while an answer too large to read ends the transfer. The tests
 * tell these paths apart by the number of recorded calls, their arguments and the logged messages.
 */
#include "metadata_transfer_fixture.h"

#include "platform/process.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The extension is given in capitals and must still lead to the extra read, so four calls are
// expected: the read, the main run and the two GPS runs.
TEST_F(MetadataTransfer, WebmOriginalGivesItsDateAndLocation) {
    auto orig = dir / "CLIP.WEBM";
    auto copy = dir / "CLIP.MP4";
    test::make_video(orig, video("2021-03-04T10:11:12Z", {"-metadata", "location=+48.8584+002.2945+035.000/"}));
    test::make_video(copy);
    ExifToolSpy::get().clear();

    EXPECT_TRUE(transfer_metadata(orig.string(), copy.string(), ".WEBM", ATIME, MTIME));
    EXPECT_TRUE(has_times(copy, ATIME, MTIME));

    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args, (Args{"-s", "-G1", "-a", "-charset", "filename=UTF8", orig.string()}));
    const std::string fd = "2021:03:04 10:11:12Z";
    // Made from +48.8584+002.2945+035.000/: the signs and leading zeros go, and the altitude is
    // dropped.
    const std::string coord = "48.8584, 2.2945";
    EXPECT_EQ(calls[1].args,
              (Args{"-overwrite_original", "-P", "-tagsFromFile", orig.string(), "-all:all", "-icc_profile", "-ExifTool:AllDates",
                    "-QuickTime:CreateDate=" + fd, "-QuickTime:DateTimeOriginal=" + fd, "-QuickTime:CreationDate=" + fd,
                    "-AllDates=" + fd, "-GPSCoordinates=" + coord, "-UserData:GPSCoordinates=" + coord,
                    "-Keys:GPSCoordinates=" + coord, copy.string()}));
    // The GPS runs are still made, though their condition asks for a tag that is absent and the
    // assignments above have already written it.
    EXPECT_EQ(calls[2].args, gps_rest(orig.string(), "UserData:GPSCoordinates", copy.string()));
    EXPECT_EQ(calls[3].args, gps_rest(orig.string(), "Keys:GPSCoordinates", copy.string()));
    EXPECT_EQ(test::exiftool_read_tags(copy, {"-QuickTime:CreateDate", "-Keys:GPSCoordinates#"}),
              (Args{"2021:03:04 10:11:12", "48.8584 2.2945"}));
}

TEST_F(MetadataTransfer, BrokenWebmLocationKeepsTheDate) {
    auto orig = dir / "clip.webm";
    auto copy = dir / "clip.mov";
    // The first number, +1.2.3, has two decimal points and cannot be read as a coordinate.
    test::make_video(orig, video("2021-03-04T10:11:12Z", {"-metadata", "location=+1.2.3+4.5/"}));
    test::make_video(copy);
    ExifToolSpy::get().clear();

    EXPECT_TRUE(transfer_metadata(orig.string(), copy.string(), ".webm", ATIME, MTIME));

    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("WebM Meta Error: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("+1.2.3"), std::string::npos) << messages[0];
    auto calls = ExifToolSpy::get().calls();
    ASSERT_GE(calls.size(), 2u);
    // The four date assignments remain; the three for GPS coordinates, seven in all in the test
    // above, are left out.
    EXPECT_EQ(calls[1].assignments().size(), 4u);
    EXPECT_EQ(test::exiftool_read(copy, "-QuickTime:CreateDate"), "2021:03:04 10:11:12");
}

// With a WebM copy the second run has no -tagsFromFile and one assignment, the Matroska date.
// ExifTool cannot write this format, so the run fails, the copy keeps its bytes and old time, and
// no GPS run follows.
TEST_F(MetadataTransfer, AWebmCopyCannotBeWritten) {
    auto orig = dir / "a.webm";
    auto copy = dir / "a-copy.webm";
    test::make_video(orig, video("2021-03-04T10:11:12Z"));
    test::make_video(copy);
    std::string before = test::read_file(copy);
    age(copy);
    ExifToolSpy::get().clear();

    EXPECT_FALSE(transfer_metadata(orig.string(), copy.string(), ".webm", ATIME, MTIME, true));
    EXPECT_TRUE(has_mtime(copy, OLD));
    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (Args{"-overwrite_original", "-P", "-Matroska:DateUTC=2021:03:04 10:11:12Z", copy.string()}));
    EXPECT_EQ(test::read_file(copy), before);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Transfer Metadata Error: Command '", 0), 0u) << log.messages()[0];
    EXPECT_NE(log.messages()[0].find("returned non-zero exit status 1"), std::string::npos) << log.messages()[0];

    // A WebM copy of another type's original: nothing is copied, the copy alone is named (and
    // ExifTool, given nothing to write, only reads it).
    ExifToolSpy::get().clear();
    // x.mp4 is never created, which does not matter as the arguments do not name it. The extension
    // passed is .mp4, so there is no reading run either.
    transfer_metadata((dir / "x.mp4").string(), copy.string(), ".mp4", ATIME, MTIME, true);
    calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (Args{"-overwrite_original", "-P", copy.string()}));
}

// A WebM original whose tags ExifTool cannot give within the bound of its answer (a title of 6
// MB): its date and place stay unknown, and a copy without them is no success.
TEST_F(MetadataTransfer, AWebmWhoseTagsAreTooLargeToBeReadFails) {
    auto plain = dir / "plain.webm";
    auto orig = dir / "titled.webm";
    auto copy = dir / "titled.mp4";
    test::make_video(plain, video("2021-03-04T10:11:12Z"));
    // FFmpeg takes the title from a metadata file because 6 MB is too long for a command-line
    // argument. The first line is the signature by which it knows the format.
    test::write_file(dir / "meta.txt", ";FFMETADATA1\ntitle=" + std::string(6 << 20, 'x') + "\n");
    // Inputs are numbered from 0: the streams come from plain.webm, input 0, and the global
    // metadata from the text file, input 1. The streams are copied without encoding.
    auto made = platform::run_process(FFMPEG_PATH(), {"-v", "error", "-nostdin", "-i", plain.string(), "-i",
                                                      (dir / "meta.txt").string(), "-map", "0", "-map_metadata", "1",
                                                      "-c", "copy", orig.string()});
    ASSERT_TRUE(made.ok()) << made.error << made.err;
    test::make_video(copy);
    const std::string before = test::read_file(copy);
    ExifToolSpy::get().clear();

    EXPECT_FALSE(transfer_metadata(orig.string(), copy.string(), ".webm", ATIME, MTIME));
    EXPECT_EQ(ExifToolSpy::get().calls().size(), 1u);  // the read, and no copy of tags after it
    EXPECT_EQ(test::read_file(copy), before);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"WebM Meta Error: ExifTool's answer passed 4 MB, more than the "
                                                        "tags of any photo or video take, and was not read"}));
}

// The reading run finds no file and yields no tags, which is not reported as a WebM error. The
// main run is still made, without assignments, and its failure makes the result false before the
// GPS runs. Other messages may be logged; only the WebM one is ruled out.
TEST_F(MetadataTransfer, AMissingWebmOriginalGivesNoAssignmentsAndNoMessage) {
    auto copy = dir / "copy.jpg";
    test::make_image(copy);
    ExifToolSpy::get().clear();
    EXPECT_FALSE(transfer_metadata((dir / "gone.webm").string(), copy.string(), ".webm", ATIME, MTIME));
    auto calls = ExifToolSpy::get().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (Args{"-overwrite_original", "-P", "-tagsFromFile", (dir / "gone.webm").string(), "-all:all",
                                   "-icc_profile", "-ExifTool:AllDates", copy.string()}));
    for (const auto& m : log.messages()) EXPECT_EQ(m.find("WebM Meta Error"), std::string::npos) << m;
}

}  // namespace
