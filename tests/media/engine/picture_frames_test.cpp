/*
 * Checks picture_frames against files made in a temporary folder, first over a table of names and
 * contents, then on one animated PNG whose stored frame count is overwritten in place. Each table
 * row carries its own maker, which runs just before the count is taken. The sentence built from a
 * name and a count is compared as plain text, without a file.
 */
#include "media/engine/picture_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/helpers.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

TEST(PictureFrames, CountsFramesAndPagesOfEachTypeThatCanHoldThem) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int frames;
    };
    const auto frames = [](int n) { return [n](const fs::path& p) { test::make_frames(p, n); }; };
    const auto still = [](const fs::path& p) { test::make_image(p); };
    // Rows whose file is cut short, is no real picture or is absent expect 1, the same as a still,
    // so a count of 1 does not prove the file readable.
    const Case cases[] = {
        {"sticker.webp", frames(6), 6},
        {"wave.png", frames(5), 5},
        {"scan.tif", frames(3), 3},
        {"SCAN.TIFF", frames(2), 2},
        {"burst.heic", frames(4), 4},
        {"burst.heif", frames(3), 3},
        {"still.webp", still, 1},
        {"still.png", still, 1},
        {"still.tif", still, 1},
        {"still.heic", still, 1},
        // An animated PNG of one frame is a still picture.
        {"one.png", frames(1), 1},
        // Types that hold one picture are not opened at all.
        {"photo.jpg", [](const fs::path& p) { test::write_file(p, "not read"); }, 1},
        {"truncated.png", [](const fs::path& p) { test::write_file(p, std::string("\x89PNG\r\n\x1A\n\0\0", 10)); }, 1},
        {"noise.webp", [](const fs::path& p) { test::write_file(p, "RIFF...."); }, 1},
        {"gone.tif", [](const fs::path&) {}, 1},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        c.make(path);
        EXPECT_EQ(picture_frames(path.string(), file_extension(c.name)), c.frames) << c.name;
    }
}

// The animation's control chunk stands before the picture data; what follows the data is not read.
TEST(PictureFrames, AnAnimatedPngIsKnownByItsControlChunkBeforeThePictureData) {
    test::TempDir dir;
    test::make_frames(dir / "wave.png", 3);
    std::string bytes = test::read_file(dir / "wave.png");
    const auto at = bytes.find("acTL");
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, bytes.find("IDAT"));
    // The count takes the four bytes after the chunk's name, highest first, so changing the last
    // one turns 3 into 1. The chunk's CRC is left stale: these counts hold only while the reader
    // does not check it.
    bytes[at + 7] = 1;  // frames: 0x00000001
    test::write_file(dir / "one.png", bytes);
    EXPECT_EQ(picture_frames((dir / "one.png").string(), ".png"), 1);
    bytes[at + 7] = 9;
    test::write_file(dir / "nine.png", bytes);
    EXPECT_EQ(picture_frames((dir / "nine.png").string(), ".png"), 9);
}

TEST(PictureFrames, TheLineNamesTheFileAndItsFrames) {
    EXPECT_EQ(frames_copied_line("sticker.webp", 6), "sticker.webp holds 6 frames; copied unchanged");
}

}  // namespace
}  // namespace zelvo
