#include "media/metadata/heif_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>

#include "support/engine_fixtures.h"
#include "support/heif_layouts.h"
#include "support/hostile_files.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using namespace test::heif;

constexpr std::size_t MB = 1 << 20;

std::string over(const std::string& amount) {
    return "its tags take " + amount + ", more than any phone writes into a photo (16 MB at most are read)";
}

HeifCheckWork last_work;

// What a HEIF file's item table says its tags take, without reading them: photos made by libvips
// with their EXIF block, and photos given an XMP packet by ExifTool (which puts it after the
// pictures, at the end of the file), below and above the limit; then tables and boxes as another
// program may lay them out, whose sizes and counts would have the check read or loop far more than
// the file holds. A file that is no HEIF, or whose item table cannot be read, is left to libheif.
// Whatever the file claims, the check looks at no more entries than it has bytes, and reads it in
// large pieces.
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
    const auto bytes = [](std::function<std::string()> make) {
        return [=](const fs::path& p) { test::write_file(p, make()); };
    };
    const std::string tags_of_20_mb = iinf({{1, "Exif"}}) + iloc(4, {{1, 1, 20 * MB}});
    const Case cases[] = {
        {"plain.heic", [](const fs::path& p) { test::make_heic(p, 640, 480); }, std::nullopt},
        {"dated.heic", [](const fs::path& p) { test::make_image(p, {.date_time_original = "2021:03:04 10:11:12"}); },
         std::nullopt},
        {"burst.heif", [](const fs::path& p) { test::make_frames(p, 3); }, std::nullopt},
        {"eight.heic", with_xmp(1, 8 * MB), std::nullopt},
        {"twenty.heic", with_xmp(1, 20 * MB), over("21 MB")},
        {"burst.heic", with_xmp(2, 20 * MB), over("21 MB")},
        {"text.heic", [](const fs::path& p) { test::write_file(p, "not a picture at all"); }, std::nullopt},
        {"cut.heic",
         [](const fs::path& p) {
             test::make_heic(p, 64, 48);
             fs::resize_file(p, 40);
         },
         std::nullopt},
        // Each extent held in no bytes is the rest of the file: libheif would read it 65,535 times.
        {"zero-size fields.heic", [](const fs::path& p) { write_zero_byte_extents(p, MB / 4); }, over("16384 MB")},
        {"zero-size fields, no tags.heic", bytes([] {
             std::vector<Located> items(20000);
             for (std::uint32_t i = 0; i < items.size(); ++i) items[i] = {i + 1, 65535, 0};
             return ftyp() + meta(iinf({{0xffffffff, "Exif"}}) + iloc(0, items));
         }),
         std::nullopt},
        {"64-bit sizes.heic", bytes([&] {
             const std::string table = iinf({{1, "Exif"}}) + iloc(8, {{1, 1, 20 * MB}});
             return ftyp() + box64("free", std::string(100, '\0')) + box64("meta", meta(table).substr(8));
         }),
         over("20 MB")},
        {"extents past 2^64.heic",
         bytes([] { return ftyp() + meta(iinf({{1, "Exif"}}) + iloc(8, {{1, 2, std::uint64_t{1} << 63}})); }),
         over("more bytes than 64 bits hold")},
        {"extent of 2^64 - 1.heic", bytes([] {
             return ftyp() + meta(iinf({{1, "Exif"}}) + iloc(8, {{1, 1, std::numeric_limits<std::uint64_t>::max()}}));
         }),
         over("17592186044416 MB")},
        {"many items.heic", bytes([] {
             std::vector<std::pair<std::uint32_t, std::string>> named;
             std::vector<Located> items;
             for (std::uint32_t id = 1; id <= 100000; ++id) {
                 named.emplace_back(id, "Exif");
                 items.push_back({id, 1, 168});
             }
             return ftyp() + meta(iinf(named) + iloc(4, items));
         }),
         over("17 MB")},
        {"many tiny boxes.heic", bytes([&] {
             std::string tiny;
             for (int i = 0; i < 131072; ++i) tiny += box("free", "");
             return ftyp() + tiny + meta(tags_of_20_mb);
         }),
         over("20 MB")},
        {"64-bit size 0.heic", bytes([&] { return ftyp() + be(1, 4) + "free" + be(0, 8) + meta(tags_of_20_mb); }),
         std::nullopt},
        {"item table to the end.heic", bytes([&] { return ftyp() + be(0, 4) + meta(tags_of_20_mb).substr(4); }),
         over("20 MB")},
        {"huge meta box.heic",
         [](const fs::path& p) {
             test::write_file(p, ftyp() + be(8 + 20 * MB, 4) + "meta");
             fs::resize_file(p, fs::file_size(p) + 20 * MB);
         },
         over("20 MB")},
        {"meta box past the end.heic",
         bytes([&] { return ftyp() + be(1, 4) + "meta" + be(~std::uint64_t{0}, 8) + meta(tags_of_20_mb).substr(8); }),
         std::nullopt},
    };
    heif_check_observer = [](const std::string&, const HeifCheckWork& work) { last_work = work; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.path() / c.name;
        c.make(p);
        last_work = {};
        EXPECT_EQ(heif_metadata_over_limit(p.string()), c.reason);
        const std::uint64_t size = fs::file_size(p);
        EXPECT_EQ(last_work.file_size, size);
        EXPECT_LE(last_work.steps, size);
        EXPECT_LE(last_work.reads, 2 + size / (16 << 10));
        EXPECT_LE(last_work.bytes_read, std::min<std::uint64_t>(size, HEIF_METADATA_LIMIT + MB));
    }
    heif_check_observer = nullptr;
}

}  // namespace
}  // namespace zelvo
