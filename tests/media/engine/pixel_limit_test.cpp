// Photos that declare far more pixels than they hold are copied as they are, never decoded; a
// photo under the limit is turned without a whole-picture temporary file.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine_run_fixture.h"
#include "media/engine/media_task.h"
#include "media/engine/photo_pixels.h"
#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MB = 1 << 20;
// AddressSanitizer keeps freed blocks in a quarantine of its own (256 MB by default) and adds its
// shadow memory, so under it the bound allows for that; the plain build holds the real one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t PEAK_LIMIT = (400 + 256 + 64) * MB;
#else
constexpr std::int64_t PEAK_LIMIT = 400 * MB;
#endif

class PixelLimitTest : public test::EngineRunTest {
protected:
    PixelLimitTest() : EngineRunTest("Camera") {}
};

TEST_F(PixelLimitTest, DeclaredSizeOverTheLimitGivesAFallbackCopyWithoutDecoding) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string img_s;
        std::string declared;  // as the log line gives it
    };
    const auto jpeg = [](int orientation) {
        return [orientation](const fs::path& p) {
            test::make_image(p, {.orientation = orientation}, 64, 48);
            test::patch_jpeg_size(p, 60000, 60000);
        };
    };
    const Case cases[] = {
        {"bomb.png", [](const fs::path& p) { test::write_png_bomb(p, 60000, 60000); }, "as original",
         "60000 x 60000 pixels (3600 megapixels)"},
        {"bomb_turned.png", [](const fs::path& p) { test::write_png_bomb(p, 60000, 60000, 6); }, "as original",
         "60000 x 60000 pixels (3600 megapixels)"},
        {"bomb_turned_small.png", [](const fs::path& p) { test::write_png_bomb(p, 60000, 60000, 6); }, "1080",
         "60000 x 60000 pixels (3600 megapixels)"},
        {"bomb.jpg", jpeg(0), "as original", "60000 x 60000 pixels (3600 megapixels)"},
        {"bomb_turned.jpg", jpeg(6), "1080", "60000 x 60000 pixels (3600 megapixels)"},
        {"large.heic",
         [](const fs::path& p) {
             test::make_heic(p, 64, 64);
             // libheif itself reads no size past 16384 on either side.
             test::patch_heic_size(p, 16000, 16000);
         },
         "as original", "16000 x 16000 pixels (256 megapixels)"},
        // Narrow and tall: its width alone is far under the limit.
        {"tall.png", [](const fs::path& p) { test::write_png_bomb(p, 5000, 50000); }, "as original",
         "5000 x 50000 pixels (250 megapixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(in / c.name);
        const auto input_size = static_cast<std::int64_t>(fs::file_size(in / c.name));
        settings.img_s = c.img_s;
        test::LogCapture log;
        MediaResult r;
        std::int64_t peak = 0, largest = 0;
        {
            // Bounds well past what the copy needs, so that a decode ends the test before it
            // fills the machine.
            test::ResourceWatch watch(1024 * MB, input_size);
            r = process_file_task(job(c.name));
            peak = watch.peak_rss();
            largest = watch.largest_file();
        }
        EXPECT_EQ(r.status_code, TaskStatus::Copied);
        EXPECT_TRUE(r.is_fallback);
        EXPECT_EQ(r.output_path, (out_sub / c.name).string());
        EXPECT_EQ(test::read_file(r.output_path), test::read_file(in / c.name));
        EXPECT_TRUE(log.contains("Error processing " + c.name + ": it declares " + c.declared +
                                 ", more than the 200 megapixels a photo is decoded at. Attempting fallback copy."))
            << ::testing::PrintToString(log.messages());
        EXPECT_LT(peak, PEAK_LIMIT);
        EXPECT_LE(largest, input_size);
    }
}

TEST_F(PixelLimitTest, ATurnedPhotoUnderTheLimitNeedsNoWholePictureTemporaryFile) {
    // 40 megapixels, 120 MB decoded: more than the size up to which libvips keeps a picture it
    // must read out of order in memory rather than in a temporary file.
    test::write_png_bomb(in / "wide.png", 8000, 5000, 6);
    settings.img_s = "as original";
    MediaResult r;
    std::int64_t largest = 0, peak = 0;
    {
        test::ResourceWatch watch(1024 * MB, 60 * MB);
        r = process_file_task(job("wide.png"));
        largest = watch.largest_file();
        peak = watch.peak_rss();
    }
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_FALSE(r.is_fallback);
    vips::VImage img = vips::VImage::new_from_file(r.output_path.c_str());
    EXPECT_EQ(img.width(), 5000);
    EXPECT_EQ(img.height(), 8000);
    EXPECT_LE(largest, static_cast<std::int64_t>(fs::file_size(r.output_path)));
    EXPECT_LT(peak, PEAK_LIMIT);
}

// A photo that declares just under the limit is decoded, whatever its shape: a longer side than
// a square of the limit's size has is no reason to refuse it.
TEST_F(PixelLimitTest, APhotoJustUnderTheLimitIsDecoded) {
    const struct {
        std::string name;
        int width, height;
    } cases[] = {{"wide.png", 14200, 14000}, {"tall.png", 14000, 14200}};
    settings.img_s = "1080";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(static_cast<std::int64_t>(c.width) * c.height, MAX_DECODED_PIXELS);
        test::write_png_bomb(in / c.name, c.width, c.height);
        MediaResult r;
        std::int64_t peak = 0;
        {
            test::ResourceWatch watch(1024 * MB, 60 * MB);
            r = process_file_task(job(c.name));
            peak = watch.peak_rss();
        }
        EXPECT_EQ(r.status_code, TaskStatus::ResizedConverted);
        EXPECT_FALSE(r.is_fallback);
        ASSERT_FALSE(r.output_path.empty());
        vips::VImage img = vips::VImage::new_from_file(r.output_path.c_str());
        EXPECT_EQ(std::min(img.width(), img.height()), 1080);
        EXPECT_EQ(img.width() > img.height(), c.width > c.height);
        EXPECT_LT(peak, PEAK_LIMIT);
    }
}

// A file named .heic whose bytes are an animation or a video of large frames is never decoded
// frame after frame into memory: it ends as a copy of itself, within the memory bound.
TEST_F(PixelLimitTest, AnimationsAndVideosNamedHeicAreCopiedWithinBoundedMemory) {
    // 40 frames of 2000 x 2000: as bitmaps, more than the bound; on disk, a few kilobytes.
    test::make_animated_png(in / "anim.heic", 2000, 2000, 40);
    test::make_video(in / "clip.heic",
                     {.width = 2000, .height = 2000, .seconds = 4, .rate = 10, .extra_args = {"-f", "mp4"}});
    settings.img_s = "as original";
    for (const std::string name : {"anim.heic", "clip.heic"}) {
        SCOPED_TRACE(name);
        MediaResult r;
        std::int64_t peak = 0;
        {
            test::ResourceWatch watch(1024 * MB, 64 * MB);
            r = process_file_task(job(name));
            peak = watch.peak_rss();
        }
        EXPECT_EQ(r.status_code, TaskStatus::Copied);
        EXPECT_EQ(r.output_path, (out_sub / name).string());
        EXPECT_TRUE(test::read_file(r.output_path) == test::read_file(in / name)) << "the copy differs";
        EXPECT_LT(peak, PEAK_LIMIT);
    }
}

}  // namespace
}  // namespace zelvo
