#include "media/metadata/heif_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MB = 1 << 20;

// What a HEIF file's item table says its tags take, without reading them: photos made by libvips
// with their EXIF block, and photos given an XMP packet by ExifTool (which puts it after the
// pictures, at the end of the file), below and above the limit. A file that is no HEIF, or whose
// item table is cut off, is left to libheif.
TEST(HeifMetadata, TellsTagsPastTheLimitFromTheItemTable) {
    test::TempDir dir;
    fs::create_directories(dir.path());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> reason;
    };
    const auto with_xmp = [](int frames, std::size_t bytes) {
        return [=](const fs::path& p) {
            if (frames > 1) test::make_frames(p, frames);
            else test::make_image(p, {.date_time_original = "2021:03:04 10:11:12"});
            test::write_huge_xmp_date(p, bytes);
        };
    };
    const Case cases[] = {
        {"plain.heic", [](const fs::path& p) { test::make_heic(p, 640, 480); }, std::nullopt},
        {"dated.heic", [](const fs::path& p) { test::make_image(p, {.date_time_original = "2021:03:04 10:11:12"}); },
         std::nullopt},
        {"burst.heif", [](const fs::path& p) { test::make_frames(p, 3); }, std::nullopt},
        {"eight.heic", with_xmp(1, 8 * MB), std::nullopt},
        {"twenty.heic", with_xmp(1, 20 * MB),
         "its tags take 21 MB, more than any phone writes into a photo (16 MB at most are read)"},
        {"burst.heic", with_xmp(2, 20 * MB),
         "its tags take 21 MB, more than any phone writes into a photo (16 MB at most are read)"},
        {"text.heic", [](const fs::path& p) { test::write_file(p, "not a picture at all"); }, std::nullopt},
        {"cut.heic",
         [](const fs::path& p) {
             test::make_heic(p, 64, 48);
             fs::resize_file(p, 40);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.path() / c.name;
        c.make(p);
        EXPECT_EQ(heif_metadata_over_limit(p.string()), c.reason);
    }
}

}  // namespace
}  // namespace zelvo
