/*
 * Exercises exif_tag_texts on Exif blocks held in memory, which returns the texts of one tag
 * number or an empty list. Blocks come from make_exif_block where a normal layout is enough, and
 * are spelled out byte by byte where byte order, a pointer loop or a wild offset matters. Damaged
 * input is expected to yield fewer texts, not a failure.
 */
#include "media/metadata/exif_block.h"

#include <gtest/gtest.h>

#include "support/media_fixtures.h"

using zelvo::exif_tag_texts;
using zelvo::test::ExifSpec;
using zelvo::test::make_exif_block;

namespace {

using Texts = std::vector<std::string>;

TEST(ExifTagTexts, FindsTagsInIfd0AndTheExifSubDirectory) {
    ExifSpec spec;
    spec.orientation = 6;
    spec.date_time = "2021:03:15 10:20:30";
    spec.date_time_original = "2020:01:02 03:04:05";
    spec.date_time_digitized = "2020:01:02 03:04:06";
    std::string block = make_exif_block(spec);
    EXPECT_EQ(exif_tag_texts(block, 306), Texts{"2021:03:15 10:20:30"});
    EXPECT_EQ(exif_tag_texts(block, 36867), Texts{"2020:01:02 03:04:05"});
    EXPECT_EQ(exif_tag_texts(block, 36868), Texts{"2020:01:02 03:04:06"});
    EXPECT_EQ(exif_tag_texts(block, 274), Texts{"6"});
    EXPECT_EQ(exif_tag_texts(block, 0x9999), Texts{});
    // Without the "Exif\0\0" marker too.
    EXPECT_EQ(exif_tag_texts(block.substr(6), 36867), Texts{"2020:01:02 03:04:05"});
}

TEST(ExifTagTexts, ReadsBigEndianBlocks) {
    // MM, 42, IFD0 at 8: one entry DateTime (ASCII, 20 bytes at offset 26).
    std::string b("MM\0\x2a\0\0\0\x08", 8);
    // The explicit lengths keep the zero bytes; without them each literal would end at its first
    // NUL.
    b += std::string("\0\x01", 2);
    // Tag 0x0132 is 306, type 2, count 0x14 = 20, offset 0x1a = 26: 8 header bytes + 2 for the
    // count + 12 for this entry + 4 for the next-IFD link.
    b += std::string("\x01\x32\0\x02\0\0\0\x14\0\0\0\x1a", 12);
    b += std::string("\0\0\0\0", 4);
    b += std::string("2019:05:06 07:08:09\0", 20);
    EXPECT_EQ(exif_tag_texts(b, 306), Texts{"2019:05:06 07:08:09"});
}

TEST(ExifTagTexts, BrokenBlocksGiveWhatCanBeRead) {
    ExifSpec spec;
    spec.date_time = "2021:03:15 10:20:30";
    spec.date_time_original = "2020:01:02 03:04:05";
    std::string block = make_exif_block(spec);
    // Every shorter prefix is tried, so a cut falls inside the header, the entries and the values
    // in turn.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        auto texts = exif_tag_texts(block.substr(0, cut), 36867);  // must not crash or read past the end
        EXPECT_LE(texts.size(), 1u);
    }
    EXPECT_EQ(exif_tag_texts("", 306), Texts{});
    EXPECT_EQ(exif_tag_texts("Exif\0\0garbage-garbage", 306), Texts{});
    // An IFD0 whose Exif pointer leads back to itself is read once.
    std::string loop("II\x2a\0\x08\0\0\0", 8);
    loop += std::string("\x01\0", 2);
    loop += std::string("\x69\x87\x04\0\x01\0\0\0\x08\0\0\0", 12);
    loop += std::string("\0\0\0\0", 4);
    EXPECT_EQ(exif_tag_texts(loop, 306), Texts{});
    // A value whose offset points outside the block is skipped.
    std::string wild("II\x2a\0\x08\0\0\0", 8);
    wild += std::string("\x01\0", 2);
    // The offset is 0x7fffffff, so adding the count of 20 would also leave the signed 32-bit
    // range.
    wild += std::string("\x32\x01\x02\0\x14\0\0\0\xff\xff\xff\x7f", 12);
    wild += std::string("\0\0\0\0", 4);
    EXPECT_EQ(exif_tag_texts(wild, 306), Texts{});
}

}  // namespace
