/*
 * Tests edits made on the raw bytes of JPEG files, EXIF blocks and XMP packets: taking out the
 * orientation, dropping the embedded thumbnail, and replacing, adding or removing the EXIF
 * segment. Most edited blocks are put back into a real JPEG with jpeg_with_exif and read with
 * ExifTool, so a second reader confirms that the remaining tags survived. The EXIF functions are
 * expected to give nullopt for bytes they cannot read, while the XMP function hands a broken
 * packet back unchanged.
 */
#include "media/engine/jpeg_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/metadata/exif_block.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

TEST(ExifOrientation, RemovedFromTheMainDirectoryOnly) {
    test::ExifSpec spec;
    spec.orientation = 6;
    spec.date_time = "2021:03:15 10:20:30";
    spec.date_time_original = "2021:03:15 10:20:31";
    const std::string block = test::make_exif_block(spec);
    // The answer has three states: true, false, and nullopt for an unreadable block. It is
    // compared with a value because an optional holding false counts as true in a plain check.
    EXPECT_EQ(exif_has_orientation(block), true);

    auto edited = exif_without_orientation(block);
    ASSERT_TRUE(edited);
    // The block keeps its length, so offsets stored in the other entries can still point to their
    // data.
    EXPECT_EQ(edited->size(), block.size());
    EXPECT_EQ(exif_has_orientation(*edited), false);

    // The other entries still read back, through ExifTool on a real file.
    test::TempDir dir;
    auto jpeg = dir / "p.jpg";
    test::make_jpeg(jpeg);
    auto with = jpeg_with_exif(test::read_file(jpeg), edited);
    ASSERT_TRUE(with);
    test::write_file(jpeg, *with);
    EXPECT_EQ(test::exiftool_read(jpeg, "IFD0:ModifyDate"), "2021:03:15 10:20:30");
    EXPECT_EQ(test::exiftool_read(jpeg, "ExifIFD:DateTimeOriginal"), "2021:03:15 10:20:31");
    EXPECT_EQ(test::exiftool_read(jpeg, "Orientation"), "");
    // ExifTool warns about a damaged EXIF structure, so an empty warning shows that the edited
    // directory still reads well.
    EXPECT_EQ(test::exiftool_read(jpeg, "Warning"), "");
}

TEST(ExifOrientation, BlockWithoutOneOrUnreadable) {
    test::ExifSpec spec;
    spec.date_time = "2021:03:15 10:20:30";
    const std::string block = test::make_exif_block(spec);
    EXPECT_EQ(exif_has_orientation(block), false);
    // Having nothing to remove is no failure: the same bytes come back, not nullopt.
    EXPECT_EQ(exif_without_orientation(block), block);
    // Without the "Exif\0\0" prefix (as some formats store it) the prefix is added.
    EXPECT_EQ(exif_without_orientation(block.substr(6)), block);
    EXPECT_EQ(exif_without_orientation("Exif\0\0garbage"), std::nullopt);
    EXPECT_EQ(exif_without_orientation(""), std::nullopt);
    // The explicit length keeps the zero bytes. The header is a valid big-endian one, but its
    // directory offset is 0xFFFFFFFF, far beyond the 14 bytes.
    EXPECT_EQ(exif_has_orientation(std::string("Exif\0\0MM\0\x2a\xff\xff\xff\xff", 14)), std::nullopt);
}

TEST(JpegWithExif, ReplacesAddsOrRemovesTheSegment) {
    test::TempDir dir;
    auto dated = dir / "dated.jpg";
    auto plain = dir / "plain.jpg";
    test::make_jpeg(dated, "2020:01:02 03:04:05");
    test::make_jpeg(plain);
    test::ExifSpec spec;
    spec.date_time = "2022:02:02 02:02:02";
    const std::string block = test::make_exif_block(spec);

    // The same function does all three jobs: a block replaces the segment or adds one, and nullopt
    // removes it.
    auto replaced = jpeg_with_exif(test::read_file(dated), block);
    auto added = jpeg_with_exif(test::read_file(plain), block);
    auto removed = jpeg_with_exif(test::read_file(dated), std::nullopt);
    ASSERT_TRUE(replaced && added && removed);
    test::write_file(dir / "replaced.jpg", *replaced);
    test::write_file(dir / "added.jpg", *added);
    test::write_file(dir / "removed.jpg", *removed);
    EXPECT_EQ(test::exiftool_read(dir / "replaced.jpg", "IFD0:ModifyDate"), "2022:02:02 02:02:02");
    // The old date is gone, so the segment is replaced as a whole and not merged with the new one.
    EXPECT_EQ(test::exiftool_read(dir / "replaced.jpg", "DateTimeOriginal"), "");
    EXPECT_EQ(test::exiftool_read(dir / "added.jpg", "IFD0:ModifyDate"), "2022:02:02 02:02:02");
    EXPECT_EQ(test::exiftool_dump(dir / "removed.jpg").find("[IFD0]"), std::string::npos);
    // The picture is untouched.
    EXPECT_GT(test::psnr(dir / "removed.jpg", dated), 98.0);

    EXPECT_EQ(jpeg_with_exif("not a jpeg", block), std::nullopt);
    // A JPEG segment stores its length in 16 bits, so it holds less than 64 KiB. This block has 6
    // + 70000 = 70006 bytes and is refused.
    EXPECT_EQ(jpeg_with_exif(test::read_file(plain), std::string("Exif\0\0", 6) + std::string(70000, 'x')), std::nullopt);
}

TEST(ExifThumbnail, DroppedAndItsBytesCutWhenTheyComeLast) {
    test::TempDir dir;
    test::PhotoSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.orientation = 6;
    spec.date = "2021:07:04 15:16:17";
    test::make_photo(dir / "p.jpg", spec);
    test::make_jpeg(dir / "thumb.jpg", "", 160, 120);
    // With "<=" ExifTool fills the tag from the contents of the named file.
    test::exiftool_write(dir / "p.jpg", {"-ThumbnailImage<=" + (dir / "thumb.jpg").string()});

    const std::string jpeg = test::read_file(dir / "p.jpg");
    auto block = exif_of_jpeg(jpeg);
    ASSERT_TRUE(block);
    EXPECT_EQ(exif_has_thumbnail(*block), true);
    auto edited = exif_without_thumbnail(*block);
    ASSERT_TRUE(edited);
    EXPECT_EQ(exif_has_thumbnail(*edited), false);
    // The block must shrink by at least the size of the thumbnail file, which shows that the
    // picture's bytes were cut and not just left without an entry.
    EXPECT_LE(edited->size() + fs::file_size(dir / "thumb.jpg"), block->size());

    auto patched = jpeg_with_exif(jpeg, edited);
    ASSERT_TRUE(patched);
    test::write_file(dir / "q.jpg", *patched);
    EXPECT_EQ(test::exiftool_read(dir / "q.jpg", "ThumbnailLength"), "");
    EXPECT_EQ(test::exiftool_read(dir / "q.jpg", "ExifIFD:DateTimeOriginal"), "2021:07:04 15:16:17");
    EXPECT_EQ(test::exiftool_read(dir / "q.jpg", "Warning"), "");
    // Reading the segment back gives exactly the block that was put in.
    EXPECT_EQ(exif_of_jpeg(*patched), edited);

    // Nothing to drop, or nothing to read.
    EXPECT_EQ(exif_without_thumbnail(*edited), edited);
    EXPECT_EQ(exif_has_thumbnail(*edited), false);
    EXPECT_EQ(exif_without_thumbnail("Exif\0\0garbage"), std::nullopt);
    // A JPEG without an EXIF segment gives nullopt, the same answer as bytes that are no JPEG.
    EXPECT_EQ(exif_of_jpeg(*jpeg_with_exif(jpeg, std::nullopt)), std::nullopt);
    EXPECT_EQ(exif_of_jpeg("not a jpeg"), std::nullopt);
}

TEST(ExifThumbnail, OnlyUnlinkedWhenOtherDataFollowsIt) {
    // IFD0 (Make, stored after the thumbnail), IFD1 pointing to a four-byte thumbnail.
    auto le16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    auto le32 = [&](unsigned v) { return le16(v & 0xffff) + le16(v >> 16); };
    // Offsets in the block count from "II", after the 6-byte prefix. The header fills 0 to 7, so
    // the first directory starts at 8.
    std::string b = std::string("Exif\0\0", 6) + "II" + le16(42) + le32(8);
    // One entry: 2 bytes of count, 12 of entry and 4 of link fill 8 to 25, so the second directory
    // starts at 26. The Make text is 10 bytes long and stored at 60.
    b += le16(1) + le16(0x010F) + le16(2) + le32(10) + le32(60) + le32(26);
    // Two entries fill 26 to 55: the thumbnail's offset, 56, and its length, 4. The thumbnail thus
    // ends right where the Make text begins, at 60.
    b += le16(2) + le16(0x0201) + le16(4) + le32(1) + le32(56) + le16(0x0202) + le16(4) + le32(1) + le32(4) + le32(0);
    b += "\xFF\xD8\xFF\xD9";
    // Nine letters and the closing zero byte make up the length of 10 given in the entry.
    b += std::string("PhoneMake\0", 10);
    ASSERT_EQ(exif_has_thumbnail(b), true);
    auto edited = exif_without_thumbnail(b);
    ASSERT_TRUE(edited);
    // Cutting the four bytes would move the Make text from 60 to 56 while its entry still said 60.
    // The length therefore stays the same and only the link to the thumbnail goes.
    EXPECT_EQ(edited->size(), b.size());
    EXPECT_EQ(exif_has_thumbnail(*edited), false);
    EXPECT_EQ(exif_tag_texts(*edited, 0x010F), std::vector<std::string>{"PhoneMake"});
}

TEST(XmpOrientation, AttributeAndElementFormsGo) {
    const std::string attr = test::xmp_packet(6, false);
    const std::string elem = test::xmp_packet(8, true);
    const std::string none = test::xmp_packet(0);
    // Equality with a packet that never had the attribute means that the space around it went too.
    EXPECT_EQ(xmp_without_orientation(attr), none);
    const std::string from_elem = xmp_without_orientation(elem);
    EXPECT_EQ(from_elem.find("Orientation"), std::string::npos);
    // The title and the closing tag are again one line break apart, so the removed element leaves
    // no blank line.
    EXPECT_NE(from_elem.find("Harbour at dusk</rdf:li></rdf:Alt></dc:title>\n  </rdf:Description>"), std::string::npos);
    EXPECT_EQ(xmp_without_orientation(none), none);
    // Single quotes are accepted, and one space remains between the tag name and the next
    // attribute.
    EXPECT_EQ(xmp_without_orientation("<x tiff:Orientation='3' a=\"b\"/>"), "<x a=\"b\"/>");
    EXPECT_EQ(xmp_without_orientation("<tiff:Orientation/><y/>"), "<y/>");
    // A broken packet is left as it is rather than cut at random.
    EXPECT_EQ(xmp_without_orientation("<a tiff:Orientation=\"6"), "<a tiff:Orientation=\"6");
    EXPECT_EQ(xmp_without_orientation("<tiff:Orientation>6"), "<tiff:Orientation>6");
}

}  // namespace
}  // namespace zelvo
