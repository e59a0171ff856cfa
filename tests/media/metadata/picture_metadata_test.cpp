/*
 * Checks that the size of a picture's tags is worked out from the file's structure, and that files
 * past the bound are kept away from ExifTool. Small builders assemble PNG chunks, JPEG segments
 * and TIFF directories by hand, so that a case can hold megabytes of tags or fields that claim
 * more than is there. The first test runs a table of such files through
 * picture_metadata_over_limit, which gives a reason or nothing. The second sends one oversized
 * TIFF through the transfer, the date writing and the date reading, and expects the same reason
 * from each.
 */
#include "media/metadata/picture_metadata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/metadata/capture_date.h"
#include "media/metadata/date_injection.h"
#include "media/metadata/metadata_transfer.h"
#include "platform/file_times.h"
#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/tagged_pictures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MB = 1 << 20;

// The full text of the expected reason, compared exactly. Sizes are in whole megabytes, rounded
// up: 19.4 MB of segments is reported as 20 MB.
std::string over(const std::string& size) {
    return "its tags take " + size + ", more than any phone writes into a photo (16 MB at most are read)";
}

// PNG stores its numbers with the high byte first; the le functions below serve TIFF, WebP and
// BMP, which are written here with the low byte first.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

// ---- PNG: chunks put in before the end of a picture libvips wrote.

std::string chunk(const std::string& type, const std::string& data, std::optional<std::uint32_t> length = {}) {
    // A chunk's CRC covers its type and data but not its length, so a false length can be given
    // while the CRC still fits the data that is there.
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(length.value_or(static_cast<std::uint32_t>(data.size()))) + body + be32(crc);
}

// `n` zero bytes, deflated.
std::string deflated_zeros(std::size_t n) {
    // Zeroing the struct leaves the allocator fields null, which makes zlib use its own.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // The same megabyte of zeros is fed in again and again, so 100 MB of input never has to be in
    // memory. The result is roughly a thousandth of that size.
    const std::string zeros(MB, '\0');
    std::string out;
    std::vector<unsigned char> piece(MB);
    // Each turn feeds at most 1 MB, and the turn that brings left to 0 also finishes the stream.
    // With n of 0 the first turn feeds nothing and ends a valid empty stream.
    for (std::size_t left = n;;) {
        const std::size_t take = std::min(left, zeros.size());
        left -= take;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        int rc = Z_OK;
        // A full output buffer means deflate may have more to give, so it is called again with a
        // fresh one. On the last turn the loop also goes on until the end of the stream is
        // reported, or the data would be cut short.
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(piece.data()), piece.size() - z.avail_out);
        } while (z.avail_out == 0 || (left == 0 && rc != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

// The chunks come from a function, so large data is built when its case runs and not while the
// table is set up.
std::function<void(const fs::path&)> png_with(std::function<std::string()> chunks) {
    return [chunks](const fs::path& p) {
        test::make_image(p);
        std::string bytes = test::read_file(p);
        // The closing IEND chunk is 12 bytes: length, type and CRC of 4 bytes each, and no data.
        bytes.insert(bytes.size() - 12, chunks());  // before IEND
        test::write_file(p, bytes);
    };
}

// ---- JPEG: segments put in after the start of a picture libvips wrote, or before its end.

std::string segments(unsigned char marker, int count, std::size_t data_bytes) {
    // The length field counts its own two bytes, so 65,533 data bytes give 65,535, the largest
    // value two bytes hold. More data would wrap around.
    std::string one = {'\xFF', static_cast<char>(marker), static_cast<char>((data_bytes + 2) >> 8),
                       static_cast<char>((data_bytes + 2) & 0xFF)};
    one.append(data_bytes, 'x');
    std::string all;
    for (int i = 0; i < count; ++i) all += one;
    return all;
}

std::function<void(const fs::path&)> jpeg_with(std::string added, bool before_end) {
    return [added, before_end](const fs::path& p) {
        test::make_jpeg(p);
        std::string bytes = test::read_file(p);
        // The last 2 bytes are the end marker, so the segments land after the scan data; otherwise
        // they go behind the 2-byte start marker, ahead of the other segments.
        bytes.insert(before_end ? bytes.size() - 2 : 2, added);
        test::write_file(p, bytes);
    };
}

// ---- TIFF: little-endian files written byte by byte.

struct Entry {
    // One directory entry, 12 bytes in the file. value holds the data itself if it fits in 4
    // bytes, and otherwise its offset from the start of the file.
    std::uint16_t tag, type;
    std::uint32_t count, value;
};
// Writes a 2-byte count, 12 bytes per entry and the offset of the next directory, 0 for none.
// Passing count makes the directory claim a different number of entries than it has.
std::string ifd(const std::vector<Entry>& entries, std::uint32_t next, std::optional<std::uint16_t> count = {}) {
    std::string s = le16(count.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const Entry& e : entries) s += le16(e.tag) + le16(e.type) + le32(e.count) + le32(e.value);
    return s + le32(next);
}
// The header is 8 bytes, so rest begins at offset 8. The explicit length 4 keeps the zero byte in
// the signature.
std::string tiff(std::uint32_t first, const std::string& rest) { return std::string("II*\0", 4) + le32(first) + rest; }

// A TIFF whose first directory, at 8, holds `entries` and then `pad` bytes.
std::function<void(const fs::path&)> tiff_file(std::function<std::string()> bytes) {
    // Writes the bytes exactly as given, whatever their format; the WebP and BMP cases below use
    // it as well.
    return [bytes](const fs::path& p) { test::write_file(p, bytes()); };
}

std::string padding(std::size_t n) { return std::string(n, '\0'); }

// The directory size of `n` entries.
std::uint32_t after_ifd(std::uint32_t at, std::size_t n) { return at + 2 + 12 * static_cast<std::uint32_t>(n) + 4; }

// What the picture's structure says its tags take, format by format: pictures made by libvips
// below and above the bound, compressed text that inflates past it (however far it would go),
// segments between scans, tags in a sub-directory, and fields that lie (a count of 0 or 2^32 - 1,
// lengths past the end, directories pointing at themselves, long chains). Nothing past the bound is
// inflated, and a file of no known format is left to the image library.
TEST(PictureMetadata, MeasuresTagsFromTheFilesStructure) {
    test::TempDir dir;
    fs::create_directories(dir.path());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> reason;
    };
    const auto xmp = [](std::size_t bytes) {
        return [bytes](const fs::path& p) { test::write_picture_with_xmp(p, bytes); };
    };
    // 8 + 2 + 12 + 4 = 26, the first byte after a directory of one entry that starts at 8.
    const std::uint32_t x0 = after_ifd(8, 1);
    // Where the reason says more than 16 MB, inflating stopped at the bound and the full size is
    // not known. No reason is expected for lengths that do not fit the file, for garbled text or
    // for directories that loop. The 310 JPEG segments of 65,533 bytes make 19.4 MB, and the 150
    // make 9.4 MB, which is below the bound.
    const Case cases[] = {
        {"plain.png", [](const fs::path& p) { test::make_image(p, {.date_time_original = "2021:03:04 10:11:12"}); },
         std::nullopt},
        {"eight.png", xmp(8 * MB), std::nullopt},
        {"twenty.png", xmp(20 * MB), over("21 MB")},
        {"zipped.png", png_with([] { return chunk("zTXt", std::string("Comment\0\0", 9) + deflated_zeros(100 * MB)); }),
         over("more than 16 MB")},
        {"zipped-intl.png",
         png_with([] { return chunk("iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + deflated_zeros(40 * MB)); }),
         over("more than 16 MB")},
        {"profile.png", png_with([] { return chunk("iCCP", std::string("icc\0\0", 5) + deflated_zeros(4 * MB)); }),
         std::nullopt},
        {"garbled.png", png_with([] { return chunk("zTXt", std::string("Comment\0\0", 9) + std::string(MB, 'g')); }),
         std::nullopt},
        {"empty-chunks.png", png_with([] {
             std::string all;
             // Each empty chunk is still 12 bytes, so the file has 1.2 MB of chunks to step
             // through and no text in them.
             for (int i = 0; i < 100'000; ++i) all += chunk("tEXt", "");
             return all;
         }),
         std::nullopt},
        {"claims-4-gb.png", png_with([] { return chunk("tEXt", "Comment", 0xFFFFFFFF); }), std::nullopt},

        {"plain.jpg", [](const fs::path& p) { test::make_jpeg(p, "2021:03:04 10:11:12"); }, std::nullopt},
        {"header.jpg", jpeg_with(segments(0xE1, 310, 65533), false), over("20 MB")},
        {"between-scans.jpg", jpeg_with(segments(0xFE, 310, 65533), true), over("20 MB")},
        {"some.jpg", jpeg_with(segments(0xED, 150, 65533), false), std::nullopt},
        {"fill.jpg", jpeg_with(std::string(MB, '\xFF'), false), std::nullopt},
        {"zero-length.jpg", jpeg_with(std::string("\xFF\xE1\0\0", 4) + segments(0xE1, 310, 65533), false), std::nullopt},

        {"plain.tif", [](const fs::path& p) { test::make_image(p); }, std::nullopt},
        {"eight.tif", xmp(8 * MB), std::nullopt},
        {"twenty.tif", xmp(20 * MB), over("21 MB")},
        {"in-exif.tif", tiff_file([&] {
             // The first directory points at the EXIF one, which holds 20 MB of user comment.
             const std::uint32_t exif = after_ifd(8, 1);
             // The first directory takes bytes 8 to 25, the EXIF one bytes 26 to 43, and the
             // comment starts at 44. The expected 21 MB shows that a little more than the
             // comment's own 20 MB is counted, which rounds up.
             return tiff(8, ifd({{34665, 4, 1, exif}}, 0) + ifd({{37510, 7, 20 * MB, after_ifd(exif, 1)}}, 0) +
                                padding(20 * MB));
         }),
         over("21 MB")},
        {"pages.tif", tiff_file([&] {
             // 21 pages of 1 MB of XMP each.
             std::string s;
             // Each page is an 18-byte directory followed by its 1 MB of data. The first is at 8
             // with data at 26, so the second is at 26 + 1,048,576 = 1,048,602. The step of at and
             // the next offset written below must use the same sum, or the chain breaks.
             for (std::uint32_t i = 0, at = 8; i < 21; ++i, at = after_ifd(at, 1) + MB) {
                 s += ifd({{700, 1, MB, after_ifd(at, 1)}}, i < 20 ? after_ifd(at, 1) + MB : 0);
                 s += padding(MB);
             }
             return tiff(8, s);
         }),
         over("22 MB")},
        {"loop.tif", tiff_file([&] { return tiff(8, ifd({{700, 1, 1000, x0}, {34665, 4, 1, 8}}, 8) + padding(1000)); }),
         std::nullopt},
        {"count-4g.tif",
         tiff_file([&] { return tiff(8, ifd({{700, 12, 0xFFFFFFFF, x0}}, 0) + padding(1000)); }),
         std::nullopt},
        {"past-end.tif", tiff_file([&] { return tiff(8, ifd({{700, 1, 20 * MB, 0xFFFFFF00}}, 0)); }), std::nullopt},
        {"claims-65535.tif", tiff_file([&] { return tiff(8, ifd({{700, 1, 10, x0}}, 0, 65535)); }), std::nullopt},
        {"zero-entries.tif", tiff_file([&] { return tiff(8, ifd({}, 0)); }), std::nullopt},
        {"long-chain.tif", tiff_file([&] {
             std::string s;
             // An empty directory is 6 bytes, a count of 0 and the next offset, so directory i is
             // at 8 + 6i. The last one gives 0 to end the chain, after 1.2 MB.
             for (std::uint32_t i = 0, at = 8; i < 200'000; ++i, at += 6) s += ifd({}, i + 1 < 200'000 ? at + 6 : 0);
             return tiff(8, s);
         }),
         std::nullopt},
        {"big-count.tif", tiff_file([&] {
             // BigTIFF: 2^64 - 1 entries claimed, none there.
             return std::string("II+\0\x08\0\0\0", 8) + le64(16) + le64(~std::uint64_t{0});
         }),
         std::nullopt},

        {"plain.webp", [](const fs::path& p) { test::make_image(p); }, std::nullopt},
        {"twenty.webp", xmp(20 * MB), over("21 MB")},
        {"claims-4-gb.webp", tiff_file([] { return std::string("RIFF\0\0\0\0WEBPXMP ", 16) + le32(0xFFFFFFFF) + "x"; }),
         std::nullopt},

        {"profile.bmp", tiff_file([] {
             // A version 5 header whose embedded profile follows it: 20 MB.
             std::string h = "BM" + le32(0) + le32(0) + le32(14 + 124) + le32(124);
             // Offset and size of the profile are at 112 and 116 in the information header, which
             // starts after the 14-byte file header; h has 18 bytes so far and is filled up to
             // 126. The offset 124 counts from the start of the information header, which puts the
             // profile at byte 138.
             h += padding(14 + 112 - h.size()) + le32(124) + le32(20 * MB);
             return h + padding(14 + 124 - h.size()) + padding(20 * MB);
         }),
         over("20 MB")},
        {"claims-4-gb.bmp", tiff_file([] {
             std::string h = "BM" + le32(0) + le32(0) + le32(14 + 124) + le32(124);
             // The same header, but the profile size is 2^32 - 1 and the file ends with the
             // header.
             h += padding(14 + 112 - h.size()) + le32(124) + le32(0xFFFFFFFF);
             return h + padding(14 + 124 - h.size());
         }),
         std::nullopt},

        {"twenty.heic",
         [](const fs::path& p) {
             // HEIC files go through the same function, which has to find the packet written into
             // the finished file.
             test::make_heic(p, 64, 48);
             test::write_huge_xmp_date(p, 20 * MB);
         },
         over("21 MB")},
        {"text.png", [](const fs::path& p) { test::write_file(p, "not a picture at all"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.path() / c.name;
        c.make(p);
        EXPECT_EQ(picture_metadata_over_limit(p.string()), c.reason);
        // Several cases are 20 MB or more, so each file is removed before the next is made.
        fs::remove(p);
    }
}

// ExifTool is given no such tags: they are not copied from an original into its output, a date
// is not written into a file that holds them (ExifTool would write them all out again), and such
// a file's date is not read. Each file stays as it was.
TEST(PictureMetadata, ExifToolIsGivenNoTagsPastTheBound) {
    test::TempDir dir;
    fs::create_directories(dir.path());
    const fs::path tagged = dir.path() / "tagged.tif", output = dir.path() / "output.jpg";
    // 20 MB of XMP is past the bound of 16 MB, and the reason names 21 MB as in the table above.
    test::write_picture_with_xmp(tagged, 20 * MB);
    test::make_jpeg(output);
    const std::string tagged_bytes = test::read_file(tagged), output_bytes = test::read_file(output);
    test::LogCapture log;

    const auto t = platform::FileTime::from_parts(1'600'000'000, 0);
    // The extension is in capitals, and the reason is logged behind the usual prefix for transfer
    // errors.
    EXPECT_FALSE(transfer_metadata(tagged.string(), output.string(), ".TIF", t, t));
    EXPECT_TRUE(log.contains("Transfer Metadata Error: " + over("21 MB"))) << ::testing::PrintToString(log.messages());
    const DateInjectionResult injected = inject_date_metadata(tagged.string(), "2021:03:04 10:11:12");
    EXPECT_FALSE(injected.success);
    EXPECT_EQ(injected.message, over("21 MB"));
    const CaptureDateCheck date = check_capture_date(tagged.string());
    // A date that was not read is not the same as one that is missing: missing stays false and the
    // reason goes into unreadable.
    EXPECT_FALSE(date.missing);
    EXPECT_EQ(date.unreadable, over("21 MB"));

    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, 20 MB
    // each.
    EXPECT_TRUE(test::read_file(tagged) == tagged_bytes);
    EXPECT_TRUE(test::read_file(output) == output_bytes);
}

}  // namespace
}  // namespace zelvo
