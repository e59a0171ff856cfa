/*
 * Checks how ffprobe's answers are turned into sizes, rates and lengths, and which ffprobe is
 * asked. The two parsers are fed plain text, so odd answers can be tried without a tool; the later
 * tests run real clips, broken files and a hanging script through get_video_metadata and
 * probe_extent. Whatever cannot be read comes back as an absent value, not as an exception or a
 * zero.
 */
#include "media/engine/video_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/constants.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using std::nullopt;

TEST(VideoProbeParse, EachFieldByItself) {
    struct Case {
        std::string out;
        VideoMetadata want;
    };
    // A bad field empties just its own slot. Only plain digits count, so "+1280", "72.0" and "
    // 2000" are refused, as is a number too large for its type. The two-line answer splits into
    // "1280", "720\n1280", "720" and "5": the second piece is no number, and the third lands in
    // the rate.
    const std::vector<Case> cases = {
        {"1920x1080x3500000", {1920, 1080, 3500000}},
        {"1920x1080xN/A", {1920, 1080, nullopt}},
        {"1920x1080", {1920, 1080, nullopt}},
        {"1920x1080x3500000x99", {1920, 1080, 3500000}},
        {"  \n1280x720x2000000\r\n", {1280, 720, 2000000}},
        {"", {nullopt, nullopt, nullopt}},
        {"N/Ax720x2000000", {nullopt, 720, 2000000}},
        {"+1280x72.0x 2000", {nullopt, nullopt, nullopt}},
        {"1280x720\n1280x720x5", {1280, nullopt, 720}},  // split at every x, line breaks and all
        {"99999999999999999999999x10", {nullopt, 10, nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_video_probe_output(c.out), c.want) << c.out;
}

TEST(VideoExtentParse, DurationFramesAndRate) {
    struct Case {
        std::string out;
        std::optional<double> seconds;
        std::optional<std::int64_t> frames;
        std::optional<double> rate;
    };
    // Fractions are divided out, so 30000/1001 gives about 29.97, while 0/0 counts as absent.
    // Negative lengths and frame counts are dropped, and a line is used only if it starts with its
    // section's name.
    const std::vector<Case> cases = {
        {"stream|avg_frame_rate=30/1|duration=66.666667|nb_frames=2000\nformat|duration=66.700000\n", 66.7, 2000, 30.0},
        // The container's duration first, the stream's when it has none.
        {"stream|avg_frame_rate=30000/1001|duration=10.0|nb_frames=N/A\nformat|duration=N/A\n", 10.0, nullopt,
         30000.0 / 1001},
        {"stream|avg_frame_rate=0/0|duration=N/A|nb_frames=12\r\nformat|duration=4.5\r\n", 4.5, 12, nullopt},
        {"format|duration=-3\n", nullopt, nullopt, nullopt},
        {"stream|nb_frames=-5|avg_frame_rate=25\n", nullopt, nullopt, 25.0},
        {"duration=12\nnb_frames=3\n", nullopt, nullopt, nullopt},  // no section: not ffprobe's answer
        {"", nullopt, nullopt, nullopt},
    };
    for (const auto& c : cases) {
        const VideoExtent e = parse_video_extent(c.out);
        // Presence is compared first, so the value check below can skip absent numbers without
        // hiding a mismatch.
        EXPECT_EQ(e.seconds.has_value(), c.seconds.has_value()) << c.out;
        if (e.seconds && c.seconds) EXPECT_NEAR(*e.seconds, *c.seconds, 1e-6) << c.out;
        EXPECT_EQ(e.frames, c.frames) << c.out;
        EXPECT_EQ(e.frame_rate.has_value(), c.rate.has_value()) << c.out;
        if (e.frame_rate && c.rate) EXPECT_NEAR(*e.frame_rate, *c.rate, 1e-6) << c.out;
    }
}

TEST(VideoProbe, RealClipGivesItsSizeAndRate) {
    test::TempDir dir;
    test::VideoSpec spec;
    spec.width = 320;
    spec.height = 240;
    test::make_video(dir / "clip.mp4", spec);
    VideoMetadata m = get_video_metadata((dir / "clip.mp4").string());
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
    ASSERT_TRUE(m.bit_rate.has_value());
    EXPECT_GT(*m.bit_rate, 0);

    // Half a second at 10 frames a second.
    const auto extent = probe_extent((dir / "clip.mp4").string());
    ASSERT_TRUE(extent.has_value());
    ASSERT_TRUE(extent->seconds.has_value());
    EXPECT_NEAR(*extent->seconds, 0.5, 0.05);
    EXPECT_EQ(extent->frames, 5);
    ASSERT_TRUE(extent->frame_rate.has_value());
    EXPECT_NEAR(*extent->frame_rate, 10.0, 0.01);
    // For a file that cannot be probed there is no extent at all, as opposed to one with empty
    // fields.
    EXPECT_EQ(probe_extent((dir / "missing.mp4").string()), std::nullopt);
}

TEST(VideoProbe, UnreadableFileGivesThreeNones) {
    test::TempDir dir;
    test::write_file(dir / "broken.mp4", "this is no video");
    EXPECT_EQ(get_video_metadata((dir / "broken.mp4").string()), VideoMetadata{});
    EXPECT_EQ(get_video_metadata((dir / "missing.mp4").string()), VideoMetadata{});
    // A name that starts with a dash stays a file name.
    test::make_video(dir / "-v.mp4");
    const fs::path before = fs::current_path();
    // The name must be passed bare to begin with a dash, which works only from inside its folder.
    // The old folder is restored before the check.
    fs::current_path(dir.path());
    const auto width = get_video_metadata("-v.mp4").width;
    fs::current_path(before);
    EXPECT_EQ(width, 64);
}

// A file that makes ffprobe hang costs its job the time-out, not the run.
TEST(VideoProbe, HangingFfprobeIsStoppedAtTheTimeOut) {
    test::TempDir dir;
    test::make_video(dir / "clip.mp4");
    // The override has to exist for the ffprobe beside it to be chosen; it is never run, so an
    // empty file will do.
    test::write_file(dir / "tools" / "ffmpeg", "");
    // A valid answer is printed before the hang. The empty result expected below shows that output
    // from a probe that was stopped is not used.
    test::write_script(dir / "tools" / "ffprobe", "echo 64x48x1000\nsleep 600");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(get_video_metadata((dir / "clip.mp4").string(), (dir / "tools" / "ffmpeg").string(),
                                 std::chrono::seconds(1)),
              VideoMetadata{});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));  // not the stand-in's ten minutes
}

TEST(VideoProbe, ChoosesTheFfprobeBesideTheOverride) {
    test::TempDir dir;
    // An override with an ffprobe beside it.
    test::write_file(dir / "mine" / "ffmpeg", "");
    // Empty files suffice, since the choice depends on which files exist and runs neither of them.
    test::write_file(dir / "mine" / "ffprobe", "");
    EXPECT_EQ(choose_ffprobe((dir / "mine" / "ffmpeg").string()), (dir / "mine" / "ffprobe").string());
    // An override without one: the bare name, never the tool folder's.
    test::write_file(dir / "lonely" / "ffmpeg", "");
    EXPECT_EQ(choose_ffprobe((dir / "lonely" / "ffmpeg").string()), "ffprobe");
    // No override, or one that does not exist: the tool folder's.
    EXPECT_EQ(choose_ffprobe(""), FFPROBE_PATH());
    EXPECT_EQ(choose_ffprobe((dir / "nothing" / "ffmpeg").string()), FFPROBE_PATH());
}

}  // namespace
}  // namespace zelvo
