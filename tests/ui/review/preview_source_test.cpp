#include "ui/review/preview_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/constants.h"
#include "media/engine/tool_limits.h"
#include "support/hostile_videos.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

using namespace zelvo;
using namespace zelvo::ui;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

std::string system_ffmpeg() {
    for (const char* p : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
        if (std::filesystem::exists(p)) return p;
    return "";
}

std::string write_script(const std::filesystem::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return path.string();
}

std::vector<double> pixel(const vips::VImage& im, int x, int y) { return const_cast<vips::VImage&>(im).getpoint(x, y); }

}  // namespace

TEST(PreviewKind, ByExtensionWhateverItsCase) {
    reset_extension_sets_for_tests();
    struct Case {
        std::string path;
        PreviewKind kind;
    } cases[] = {
        {"/out/IMG_1.JPG", PreviewKind::Photo}, {"/out/x.heic", PreviewKind::Photo},
        {"/out/clip.MOV", PreviewKind::Video},  {"/out/a.mp4", PreviewKind::Video},
        {"/out/notes.txt", PreviewKind::None},  {"/out/no_extension", PreviewKind::None},
        {"/out/v1.0/readme", PreviewKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(preview_kind(c.path), c.kind) << c.path;
}

TEST(PhotoPreview, SidewaysPhotoIsTurnedUprightAndFittedWithItsShape) {
    TempDir dir;
    // A 64 x 48 picture, red growing to the right and green downwards, stored turned (6: the
    // viewer turns it a quarter clockwise).
    const auto path = dir / "sideways \U0001F4F7 \u5199\u771F.jpg";
    make_image(path, {.orientation = 6}, 64, 48);
    const PreviewPicture pic = photo_preview(path.string(), 325, 325);
    ASSERT_TRUE(pic.image) << pic.error;
    // Upright it is 3:4, so the full height and three quarters of it across.
    EXPECT_EQ(pic.image->height(), 325);
    EXPECT_NEAR(pic.image->width(), 325.0 * 3 / 4, 1.0);
    // Upright, the stored bottom-left corner (green, no red) is at the top left, and the stored
    // top-left corner (neither) at the top right.
    auto top_left = pixel(*pic.image, 2, 2);
    auto top_right = pixel(*pic.image, pic.image->width() - 3, 2);
    EXPECT_LT(top_left[0], 60);
    EXPECT_GT(top_left[1], 190);
    EXPECT_LT(top_right[0], 60);
    EXPECT_LT(top_right[1], 60);
}

TEST(PhotoPreview, EveryShapeFitsInsideTheSquareKeepingItsRatio) {
    TempDir dir;
    struct Case {
        int width, height;
    } cases[] = {{64, 48}, {48, 64}, {160, 90}, {90, 160}, {40, 40}, {1000, 750}, {30, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto path = dir / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        make_image(path, {}, c.width, c.height);
        const PreviewPicture pic = photo_preview(path.string(), 325, 325);
        ASSERT_TRUE(pic.image) << pic.error;
        const int w = pic.image->width(), h = pic.image->height();
        EXPECT_EQ(std::max(w, h), 325) << "as large as the square allows";
        // The shorter side within a pixel of what the longer one and the ratio give.
        if (c.width >= c.height)
            EXPECT_NEAR(static_cast<double>(w) * c.height / c.width, h, 1.0);
        else
            EXPECT_NEAR(static_cast<double>(h) * c.width / c.height, w, 1.0);
    }
}

TEST(PhotoPreview, WhatCannotBeDecodedIsAnError) {
    TempDir dir;
    write_file(dir / "broken.jpg", "not a picture at all");
    write_file(dir / "pixels.ppm", "P3\n1 1\n255\n0 0 0\n");  // a loader libvips marks untrusted
    for (const char* name : {"broken.jpg", "pixels.ppm", "missing.jpg"}) {
        const PreviewPicture pic = photo_preview((dir / name).string(), 325, 325);
        EXPECT_FALSE(pic.image) << name;
        EXPECT_FALSE(pic.error.empty()) << name;
    }
    EXPECT_FALSE(decode_preview("", 10, 10).image);
    EXPECT_FALSE(decode_preview("", 10, 10).error.empty());
}

TEST(VideoPreview, OneFrameOfARealClip) {
    const std::string ffmpeg = system_ffmpeg();
    if (ffmpeg.empty()) GTEST_SKIP() << "no FFmpeg";
    TempDir dir;
    const auto clip = dir / "\u30AF\u30EA\u30C3\u30D7 \U0001F3AC.mp4";
    make_video(clip, {.width = 160, .height = 90, .seconds = 3});
    const PreviewPicture pic = video_preview(ffmpeg, clip.string(), 325, 325, 120s);
    ASSERT_TRUE(pic.image) << pic.error;
    EXPECT_EQ(pic.image->width(), 325);
    EXPECT_NEAR(pic.image->height(), 325.0 * 9 / 16, 1.0) << "16:9 kept";

    // Shorter than the seek point: FFmpeg ends well and writes nothing, which is an error.
    const auto short_clip = dir / "short.mp4";
    make_video(short_clip, {.seconds = 0.5});
    const PreviewPicture none = video_preview(ffmpeg, short_clip.string(), 325, 325, 120s);
    EXPECT_FALSE(none.image);
    EXPECT_FALSE(none.error.empty());
}

// Thirty samples a second for two seconds, all pointing at one black frame of 16000 x 16000: more
// pixels than a video is decoded at, so no preview, as for a video FFmpeg cannot read.
TEST(VideoPreview, AFrameOverThePixelLimitIsNotDecoded) {
    const std::string ffmpeg = system_ffmpeg();
    if (ffmpeg.empty()) GTEST_SKIP() << "no FFmpeg";
    ASSERT_TRUE(frame_over_pixel_limit(16000, 16000));
    TempDir dir;
    const auto huge = dir / "huge.mov";
    write_one_frame_movie(huge, black_jpeg(16000, 16000), 16000, 16000, 60);
    const PreviewPicture pic = video_preview(ffmpeg, huge.string(), 325, 325, 120s);
    EXPECT_FALSE(pic.image) << "a frame of " << pic.image->width() << " x " << pic.image->height();
    EXPECT_EQ(pic.error, "");
}

// FFmpeg may take what decoding a frame of the probed size takes, and what the largest frame a
// phone films takes when the probe tells no size. What FFmpeg runs under shows only from inside,
// so a stand-in notes its limit and answers with a picture.
TEST(VideoPreview, FFmpegRunsUnderTheCeilingOfTheProbedFrameSize) {
    TempDir dir;
    const auto frame = dir / "frame.png";
    make_image(frame, {}, 64, 36);
    const auto seen = dir / "seen";
    const std::string ffmpeg =
        write_script(dir / "ffmpeg", "ulimit -d > '" + seen.string() + "'\nexec cat '" + frame.string() + "'");
    make_video(dir / "clip.mp4", {.width = 160, .height = 90, .seconds = 2});
    write_file(dir / "unreadable.mp4", "not a video");
    struct Case {
        const char* name;
        std::uint64_t ceiling;
    } cases[] = {
        {"clip.mp4", picture_decode_memory_limit(160, 90)},
        {"unreadable.mp4", picture_decode_memory_limit(7680, 4320)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(seen);
        const PreviewPicture pic = video_preview(ffmpeg, (dir / c.name).string(), 325, 325, 120s);
        EXPECT_TRUE(pic.image) << pic.error;
        EXPECT_EQ(read_file(seen), std::to_string(c.ceiling / 1024) + "\n");
    }
}

TEST(VideoPreview, FFmpegMissingFailingOrHanging) {
    TempDir dir;
    const std::string clip = (dir / "clip.mp4").string();
    write_file(clip, "whatever");

    const PreviewPicture missing = video_preview((dir / "Tools" / "ffmpeg").string(), clip, 325, 325, 10s);
    EXPECT_FALSE(missing.image);
    EXPECT_FALSE(missing.error.empty());

    // A failing FFmpeg leaves nothing to show, and that is not an error.
    const PreviewPicture failed = video_preview(write_script(dir / "failing", "echo oops >&2\nexit 1"), clip, 325, 325, 10s);
    EXPECT_FALSE(failed.image);
    EXPECT_EQ(failed.error, "");

    // Stopped at its time-out rather than waited for.
    const PreviewPicture hung = video_preview(write_script(dir / "hanging", "exec sleep 600"), clip, 325, 325, 300ms);
    EXPECT_FALSE(hung.image);
    EXPECT_EQ(hung.error, "FFmpeg did not finish within 0.3 s and was stopped");

    // Stopped once it has written more than a frame of the preview's size takes.
    const PreviewPicture flood =
        video_preview(write_script(dir / "flooding", "exec head -c 67108864 /dev/zero"), clip, 325, 325, 60s);
    EXPECT_FALSE(flood.image);
    EXPECT_EQ(flood.error, "FFmpeg wrote more than a preview frame takes and was stopped");
}
