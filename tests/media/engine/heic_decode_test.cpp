#include "media/engine/heic_decode.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/constants.h"
#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

class HeicDecodeTest : public ::testing::Test {
protected:
    void SetUp() override { test::make_heic(heic, 96, 64); }

    // A stand-in FFmpeg that records its arguments, prints `bmp` and ends with `code`.
    std::string fake_ffmpeg(const std::string& bmp, int code = 0) {
        test::write_file(dir / "out.bmp", bmp);
        test::write_script(dir / "ffmpeg", "printf '%s\\n' \"$@\" > '" + (dir / "args.txt").string() + "'\ncat '" +
                                               (dir / "out.bmp").string() + "'\nexit " + std::to_string(code));
        return (dir / "ffmpeg").string();
    }

    // The HEIC's own pixels have blue 90 at the origin; the stand-in BMP has red 100.
    static bool from_bmp(const VImage& img) { return img.getpoint(0, 0)[0] > 90 && img.getpoint(0, 0)[2] < 30; }

    test::TempDir dir;
    fs::path heic = dir / "in" / "photo.heic";
};

TEST_F(HeicDecodeTest, FfmpegPictureOfTheDeclaredSizeIsUsed) {
    VImage img = decode_heic(heic.string(), fake_ffmpeg(test::bmp_bytes(96, 64)));
    EXPECT_EQ(img.width(), 96);
    EXPECT_EQ(img.height(), 64);
    EXPECT_TRUE(from_bmp(img));
    EXPECT_EQ(test::read_file(dir / "args.txt"),
              "-y\n-i\n" + heic.string() + "\n-frames:v\n1\n-f\nimage2pipe\n-vcodec\nbmp\n-\n");
    EXPECT_FALSE(img.get_typeof(VIPS_META_EXIF_NAME));
}

TEST_F(HeicDecodeTest, LibheifTakesOverWhenFfmpegFallsShort) {
    struct Case {
        std::string what, bmp;
        int code;
    };
    const std::vector<Case> cases = {
        {"one tile of the photo", test::bmp_bytes(48, 32), 0},
        {"an error exit", test::bmp_bytes(96, 64), 1},
        {"no picture at all", "not a bitmap", 0},
    };
    for (const auto& c : cases) {
        VImage img = decode_heic(heic.string(), fake_ffmpeg(c.bmp, c.code));
        EXPECT_EQ(img.width(), 96) << c.what;
        EXPECT_EQ(img.height(), 64) << c.what;
        EXPECT_FALSE(from_bmp(img)) << c.what;
    }
    // This machine's FFmpeg cannot read HEIF at all.
    VImage img = decode_heic(heic.string(), FFMPEG_PATH());
    EXPECT_EQ(img.width(), 96);
    EXPECT_FALSE(from_bmp(img));
}

TEST_F(HeicDecodeTest, NeitherDecoderNamesBoth) {
    test::write_file(dir / "broken.heic", "ftypheic, then nothing");
    try {
        decode_heic((dir / "broken.heic").string(), fake_ffmpeg("", 1));
        FAIL() << "decoded a broken file";
    } catch (const std::runtime_error& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("FFmpeg"), std::string::npos) << m;
        EXPECT_NE(m.find("libheif"), std::string::npos) << m;
    }
    EXPECT_THROW(decode_heic((dir / "broken.heic").string(), (dir / "no-ffmpeg").string()), std::runtime_error);
}

TEST_F(HeicDecodeTest, AnFfmpegThatFailedOutrightIsNotTriedAgain) {
    const std::string failing = fake_ffmpeg(test::bmp_bytes(96, 64), 1);
    EXPECT_EQ(decode_heic(heic.string(), failing).width(), 96);
    ASSERT_TRUE(fs::exists(dir / "args.txt"));
    fs::remove(dir / "args.txt");
    for (int i = 0; i < 2; ++i) {
        VImage img = decode_heic(heic.string(), failing);
        EXPECT_EQ(img.width(), 96);
        EXPECT_FALSE(from_bmp(img));
    }
    EXPECT_FALSE(fs::exists(dir / "args.txt"));

    // One that answered, if only with a tile of the photo or with more than a picture of its size
    // takes, is asked every time.
    const fs::path tile = dir / "tile.bmp";
    test::write_file(tile, test::bmp_bytes(48, 32));
    const std::string cat_tile = "cat '" + tile.string() + "'";
    const struct {
        std::string name, answer;
    } answers[] = {
        {"tile-ffmpeg", cat_tile},
        {"endless-ffmpeg", cat_tile + "\nexec head -c 8388608 /dev/zero"},
    };
    for (const auto& a : answers) {
        const fs::path calls = dir / (a.name + "-calls.txt");
        test::write_script(dir / a.name, "echo call >> '" + calls.string() + "'\n" + a.answer);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(decode_heic(heic.string(), (dir / a.name).string()).width(), 96) << a.name;
        EXPECT_EQ(test::read_file(calls), "call\ncall\n") << a.name;
    }
}

// FFmpeg is held to one frame, to its time limit and to what a picture of the declared size
// takes: past any of them its answer is not used and libheif decodes the photo.
TEST_F(HeicDecodeTest, FfmpegGetsOneFrameItsTimeAndNoMoreOutputThanTheDeclaredSize) {
    // The real FFmpeg, given a 96 x 64 animation of many red frames in place of the photo: as a
    // build that reads a HEIF file as a sequence would.
    const fs::path anim = dir / "red.png";
    test::make_animated_png(anim, 96, 64, 40, "0xC80000");
    test::write_script(dir / "sequence-ffmpeg",
                       "prev=\nfor a do\n  shift\n  [ \"$prev\" = -i ] && a='" + anim.string() +
                           "'\n  set -- \"$@\" \"$a\"\n  prev=$a\ndone\nexec '" + FFMPEG_PATH() + "' \"$@\"");
    test::write_file(dir / "tile.bmp", test::bmp_bytes(96, 64));
    const std::string bmp = "'" + (dir / "tile.bmp").string() + "'";
    test::write_script(dir / "endless-ffmpeg", "cat " + bmp + "\nexec head -c 8388608 /dev/zero");
    test::write_script(dir / "slow-ffmpeg", "sleep 600\ncat " + bmp);

    // Only the slow one meets its time limit; the real FFmpeg gets all the time a loaded machine
    // may need.
    struct Case {
        std::string ffmpeg;
        std::chrono::milliseconds limit;
        bool picture_from_ffmpeg;
    };
    const Case cases[] = {
        {"sequence-ffmpeg", std::chrono::seconds(120), true},
        {"endless-ffmpeg", std::chrono::seconds(120), false},
        {"slow-ffmpeg", std::chrono::seconds(2), false},
    };
    for (const Case& c : cases) {
        VImage img = decode_heic(heic.string(), (dir / c.ffmpeg).string(), c.limit);
        EXPECT_EQ(img.width(), 96) << c.ffmpeg;
        EXPECT_EQ(img.height(), 64) << c.ffmpeg;
        EXPECT_EQ(from_bmp(img), c.picture_from_ffmpeg) << c.ffmpeg;
    }
}

// A file named .heic whose bytes are another format is not handed to FFmpeg to guess at: it
// fails with what it is.
TEST_F(HeicDecodeTest, BytesOfAnotherFormatAreNeitherGuessedNorDecodedAsHeif) {
    test::make_animated_png(dir / "anim.heic", 96, 64, 20);
    test::make_image(dir / "photo.jpg", {}, 96, 64);
    fs::rename(dir / "photo.jpg", dir / "photo-jpeg.heic");
    test::make_video(dir / "clip.heic", {.width = 96, .height = 64, .extra_args = {"-f", "mp4"}});
    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {"anim.heic", "its bytes are a PNG picture, not a HEIF photo"},
        {"photo-jpeg.heic", "its bytes are a JPEG picture, not a HEIF photo"},
        {"clip.heic", "its bytes are no HEIF photo"},
    };
    const std::string ffmpeg = fake_ffmpeg(test::bmp_bytes(96, 64));
    for (const Case& c : cases) {
        try {
            decode_heic((dir / c.name).string(), ffmpeg);
            ADD_FAILURE() << c.name << " was decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.reason) << c.name;
        }
        EXPECT_FALSE(fs::exists(dir / "args.txt")) << c.name << ": FFmpeg was asked";
    }
}

// A HEIF file that libheif refuses is described by libheif's own words.
TEST_F(HeicDecodeTest, WhatLibheifSaidIsGiven) {
    const fs::path big = dir / "big.heic";
    test::make_heic(big, 64, 64);
    test::patch_heic_size(big, 60000, 60000);
    try {
        decode_heic(big.string(), fake_ffmpeg(test::bmp_bytes(64, 64)));
        FAIL() << "decoded a file libheif refuses";
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.find("declares no size"), std::string::npos) << m;
        EXPECT_NE(m.find("nor can libheif (Memory allocation error: Security limit exceeded: Image size 60000x60000"),
                  std::string::npos)
            << m;
    }
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

}  // namespace
}  // namespace zelvo
