/*
 * Tests how a finished encode is judged: by the write errors in FFmpeg's log, by the span of its
 * packets and by its length against the input's. The first two tests feed fixed text to the
 * parsers; the others make small real videos, cut or alter some of them, and ask
 * `encoded_video_fault` or `probe_duration`. A fault is a reason in words, and no value means that
 * the video passes.
 */
#include "media/engine/video_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/constants.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// FFmpeg 5.1's log of an encode whose output file system filled up (it exited 0).
const std::string FULL_DISK_LOG =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.mp4':\n"
    "  Duration: 00:00:08.00, start: 0.000000, bitrate: 114 kb/s\n"
    "Output #0, mp4, to 'out.mp4':\n"
    "frame=  156 fps= 81 q=0.0 size=     256kB time=00:00:06.50 bitrate= 322.6kbits/s speed=3.38x    \r"
    "Error writing trailer of out.mp4: No space left on device\n"
    "frame=  200 fps= 86 q=-1.0 Lsize=     300kB time=00:00:07.95 bitrate= 309.2kbits/s speed=3.42x    \n"
    "Error closing file out.mp4: No space left on device\n";

TEST(FfmpegLog, WriteErrors) {
    // The first of the two errors is returned, without its line end. The progress line before it
    // ends in a carriage return alone, so that must split lines too, or the answer would begin
    // with "frame=".
    EXPECT_EQ(ffmpeg_write_error(FULL_DISK_LOG), "Error writing trailer of out.mp4: No space left on device");
    EXPECT_EQ(ffmpeg_write_error("  Duration: 00:00:08.00, start: 0.000000\nframe=  200 fps= 86\n"), std::nullopt);
    // Has no "Error" at its start; the failed write shows in the rest of the line.
    EXPECT_EQ(ffmpeg_write_error("[mp4 @ 0x1] av_interleaved_write_frame(): Disk quota exceeded\n"),
              "[mp4 @ 0x1] av_interleaved_write_frame(): Disk quota exceeded");
    EXPECT_EQ(ffmpeg_write_error(""), std::nullopt);
}

TEST(PacketListing, SpanAndVideo) {
    // The trailing bar and the blank line must do no harm. The third packet has no pts, so its dts
    // has to stand in.
    PacketSpan s = parse_packet_listing(
        "codec_type=audio|pts_time=-0.023220|dts_time=-0.023220|duration_time=0.023220|\n\n"
        "codec_type=video|pts_time=0.000000|dts_time=-0.080000|duration_time=0.040000\n"
        "codec_type=video|pts_time=N/A|dts_time=7.960000|duration_time=0.040000\n"
        "codec_type=audio|pts_time=7.977506|dts_time=7.977506|duration_time=0.022494\n");
    EXPECT_TRUE(s.has_video);
    // From the earliest start, -0.023220, to the latest end, 7.977506 + 0.022494 = 8.000000,
    // across sound and picture. The video's dts of -0.08 does not count where a pts is given, or
    // the span would be 8.08.
    EXPECT_NEAR(s.seconds, 8.023220, 1e-6);
    EXPECT_FALSE(parse_packet_listing("codec_type=audio|pts_time=0.0|dts_time=0.0|duration_time=1.0\n").has_video);
    EXPECT_EQ(parse_packet_listing("").seconds, 0);
    // A line of another form is passed over and does not count as a packet of video.
    EXPECT_FALSE(parse_packet_listing("1920x1080x12000000\n").has_video);
}

class EncodedVideoTest : public ::testing::Test {
protected:
    // Small frames keep the encodes quick; sound is included so that both kinds of stream are
    // present.
    static test::VideoSpec clip(int seconds) {
        test::VideoSpec s;
        s.width = 160;
        s.height = 120;
        s.seconds = seconds;
        s.with_audio = true;
        return s;
    }
    // The first half of a whole file, as a writer stopped by a full disk leaves it.
    fs::path half_of(const fs::path& whole) {
        const std::string bytes = test::read_file(whole);
        // Keeps the extension, so that the halves of an MP4 and a Matroska file get different
        // names.
        const fs::path p = dir / ("half" + whole.extension().string());
        test::write_file(p, bytes.substr(0, bytes.size() / 2));
        return p;
    }
    // `seconds` is the length the video should have; without a value there is none to compare
    // with.
    std::optional<std::string> fault(const fs::path& p, std::optional<double> seconds) {
        return encoded_video_fault(p.string(), FFMPEG_PATH(), seconds);
    }
    test::TempDir dir;
};

TEST_F(EncodedVideoTest, WholeVideosPass) {
    for (const char* ext : {".mp4", ".mov", ".mkv", ".webm"}) {
        const fs::path p = dir / (std::string("whole") + ext);
        test::make_video(p, clip(4));
        EXPECT_EQ(fault(p, 4.0), std::nullopt) << ext;
        EXPECT_EQ(fault(p, std::nullopt), std::nullopt) << ext;
    }
}

TEST_F(EncodedVideoTest, CutOrEmptyVideosAreCaught) {
    test::make_video(dir / "whole.mp4", clip(4));
    test::make_video(dir / "whole.mkv", clip(4));
    // The MP4 lacks its index; the Matroska file still declares its full length in its header.
    EXPECT_NE(fault(half_of(dir / "whole.mp4"), std::nullopt), std::nullopt);
    // Given the expected 4 seconds, since the header of the cut file still claims them.
    auto mkv = fault(half_of(dir / "whole.mkv"), 4.0);
    ASSERT_NE(mkv, std::nullopt);
    test::write_file(dir / "empty.mp4", "");
    EXPECT_NE(fault(dir / "empty.mp4", 4.0), std::nullopt);
    // Whole, but shorter than the input.
    auto shorter = fault(dir / "whole.mkv", 8.0);
    ASSERT_NE(shorter, std::nullopt);
    // Only the start is compared, as the decimals depend on how the last packets fall.
    EXPECT_EQ(shorter->rfind("it lasts 4.", 0), 0u) << *shorter;
    EXPECT_NE(shorter->find(" of the input's 8.0 s"), std::string::npos) << *shorter;
    // Sound alone is no video.
    test::VideoSpec sound = clip(4);
    // `-vn` drops the picture. The sound still lasts the expected 4 seconds, so the length alone
    // would not reveal it.
    sound.extra_args = {"-vn"};
    test::make_video(dir / "sound.mp4", sound);
    EXPECT_EQ(fault(dir / "sound.mp4", 4.0), "it holds no video");
}

// The duration comes from ffprobe's value alone: a name or a tag that reads like FFmpeg's
// "Duration:" line changes nothing.
TEST_F(EncodedVideoTest, DurationIsReadFromTheContainerNotFromNamesOrTags) {
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        std::optional<double> seconds;
    };
    // Each false "Duration:" says half a second; reading it would give 0.5 where 4.0 is expected,
    // far outside the tolerance of 0.25.
    const Case cases[] = {
        {"plain.mp4", {}, 4.0},
        {"clip Duration: 00:00:00.50, start: 0.000000.mp4", {}, 4.0},
        {"line\n  Duration: 00:00:00.50, start: 0.000000\n.mkv", {}, 4.0},
        {"titled.mp4", {"-metadata", "title=\n  Duration: 00:00:00.50, start: 0.000000"}, 4.0},
    };
    for (const Case& c : cases) {
        test::VideoSpec spec = clip(4);
        spec.extra_args = c.extra;
        test::make_video(dir / c.name, spec);
        const auto seconds = probe_duration((dir / c.name).string(), FFMPEG_PATH());
        ASSERT_TRUE(seconds.has_value()) << c.name;
        EXPECT_NEAR(*seconds, *c.seconds, 0.25) << c.name;  // audio may run a block longer
    }
    test::write_file(dir / "empty.mp4", "");
    // A file that cannot be probed gives no value, not a length of zero.
    EXPECT_EQ(probe_duration((dir / "empty.mp4").string(), FFMPEG_PATH()), std::nullopt);
}

TEST_F(EncodedVideoTest, FfprobeThatCannotReadItFailsTheCheck) {
    const fs::path tools = dir / "tools";
    // Only the path of this `ffmpeg` is handed over, and the `ffprobe` beside it is the one
    // expected to run.
    test::write_script(tools / "ffmpeg", "exit 0");
    test::write_script(tools / "ffprobe", "echo 'moov atom not found' >&2; exit 1");
    // A whole video made with the real tools, so the fault can come only from the scripted
    // `ffprobe`, whose error output ends up in the reason.
    test::make_video(dir / "whole.mp4", clip(1));
    auto why = encoded_video_fault((dir / "whole.mp4").string(), (tools / "ffmpeg").string(), 1.0);
    EXPECT_EQ(why, "ffprobe cannot read it (moov atom not found)");
}

}  // namespace
}  // namespace zelvo
