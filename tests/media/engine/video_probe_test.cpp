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
}

TEST(VideoProbe, UnreadableFileGivesThreeNones) {
    test::TempDir dir;
    test::write_file(dir / "broken.mp4", "this is no video");
    EXPECT_EQ(get_video_metadata((dir / "broken.mp4").string()), VideoMetadata{});
    EXPECT_EQ(get_video_metadata((dir / "missing.mp4").string()), VideoMetadata{});
    // A name that starts with a dash stays a file name.
    test::make_video(dir / "-v.mp4");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const auto width = get_video_metadata("-v.mp4").width;
    fs::current_path(before);
    EXPECT_EQ(width, 64);
}

// A file that makes ffprobe hang costs its job the time-out, not the run.
TEST(VideoProbe, HangingFfprobeIsStoppedAtTheTimeOut) {
    test::TempDir dir;
    test::make_video(dir / "clip.mp4");
    test::write_file(dir / "tools" / "ffmpeg", "");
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
