/*
 * Checks how jpeg_layout reads a JPEG's segments from memory and how read_jpeg_file loads a file.
 * The fixture writes its pictures anew for each test; the tests compare the reported flags with
 * what was put in, then cut, extend or splice the bytes so that the structure no longer holds. The
 * EXIF block that the layout reports must equal, byte for byte, the one libvips' own loader
 * returns. An empty result means no JPEG at all, while a damaged JPEG still gives a layout, with
 * complete unset.
 */
#include "media/metadata/jpeg_structure.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include "base/image_library.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// What the image library's JPEG loader takes as the file's EXIF block; none when it has none.
std::optional<std::string> loader_exif(const fs::path& p) {
    VImage img = VImage::jpegload(p.c_str());
    // get_typeof gives 0 for a field that is absent, and get_blob would throw on it, so the check
    // has to come first.
    if (!img.get_typeof(VIPS_META_EXIF_NAME)) return std::nullopt;
    size_t len = 0;
    const void* data = img.get_blob(VIPS_META_EXIF_NAME, &len);
    // The blob belongs to img, which goes away on return, so the bytes are copied out.
    return std::string(static_cast<const char*>(data), len);
}

class JpegStructure : public ::testing::Test {
protected:
    void SetUp() override {
        // The library has to be ready before the first VImage call below.
        ensure_image_library();
        test::PhotoSpec dated;
        dated.width = 120;
        dated.height = 90;
        dated.date = "2021:07:04 15:16:17";
        test::make_photo(dir / "dated.jpg", dated);
        test::PhotoSpec xmp = dated;
        xmp.date.clear();
        xmp.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
        test::make_photo(dir / "xmp.jpg", xmp);
        // One flat grey picture is saved three ways, so those files differ in structure and
        // metadata, not in content.
        VImage pic = VImage::black(100, 80, VImage::option()->set("bands", 3)) + 77;
        pic.jpegsave((dir / "bare.jpg").c_str(), VImage::option()->set("strip", true));
        pic.jpegsave((dir / "progressive.jpg").c_str(),
                     VImage::option()->set("strip", true)->set("interlace", true)->set("restart_interval", 2));
        pic.jpegsave((dir / "invented-exif.jpg").c_str());  // the library writes an EXIF block of its own
    }
    test::TempDir dir;
};

TEST_F(JpegStructure, WholeFilesAndWhatTheyCarry) {
    struct Case {
        std::string name;
        bool bare, exif, other;
    };
    // A file is bare only if it has neither EXIF nor other metadata. xmp.jpg sets both flags
    // although its date was cleared: it still carries an EXIF block beside the XMP.
    for (const Case& c : {Case{"bare.jpg", true, false, false}, Case{"progressive.jpg", true, false, false},
                          Case{"dated.jpg", false, true, false}, Case{"invented-exif.jpg", false, true, false},
                          Case{"xmp.jpg", false, true, true}}) {
        const std::string bytes = test::read_file(dir / c.name);
        auto layout = jpeg_layout(bytes);
        ASSERT_TRUE(layout) << c.name;
        EXPECT_TRUE(layout->complete) << c.name;
        EXPECT_FALSE(layout->trailing_bytes) << c.name;
        EXPECT_EQ(layout->bare(), c.bare) << c.name;
        EXPECT_EQ(layout->exif_segments, c.exif ? 1 : 0) << c.name;
        EXPECT_EQ(layout->other_metadata, c.other) << c.name;
        // The very block the image library's loader reads.
        auto loader = loader_exif(dir / c.name);
        EXPECT_EQ(loader.has_value(), c.exif) << c.name;
        if (loader) EXPECT_EQ(std::string(layout->exif), *loader) << c.name;
        EXPECT_EQ(read_jpeg_file((dir / c.name).string()), bytes) << c.name;
    }
}

TEST_F(JpegStructure, CutOrExtendedFilesAreNotWhole) {
    for (const char* name : {"bare.jpg", "progressive.jpg", "dated.jpg"}) {
        const std::string bytes = test::read_file(dir / name);
        // Every length short of the whole, from inside the first segment to one byte short.
        for (size_t len = 3; len < bytes.size(); len += len < 700 ? 1 : 7) {
            auto layout = jpeg_layout(std::string_view(bytes).substr(0, len));
            ASSERT_TRUE(layout) << name << " " << len;
            EXPECT_FALSE(layout->complete) << name << " cut to " << len;
        }
        // The loop above moves in steps of 7 from 700 bytes on and can jump over this length, so
        // it is tested by itself.
        auto last = jpeg_layout(std::string_view(bytes).substr(0, bytes.size() - 1));
        EXPECT_FALSE(last->complete) << name;

        // The joined string is a temporary that ends with this statement, so only flags are read
        // from the layout afterwards.
        auto trailer = jpeg_layout(bytes + "a trailer of another program");
        ASSERT_TRUE(trailer);
        EXPECT_TRUE(trailer->complete) << name;
        EXPECT_TRUE(trailer->trailing_bytes) << name;
        EXPECT_FALSE(trailer->bare()) << name;
    }
    // A segment whose length runs past the file's end, a scan before any frame, two frames.
    std::string bytes = test::read_file(dir / "bare.jpg");
    std::string wrong_length = bytes;
    // Bytes 0 and 1 are the start marker and 2 and 3 the first segment's marker, so byte 4 is the
    // high byte of its length: 0x7F makes that at least 32,512.
    wrong_length[4] = '\x7F';
    EXPECT_FALSE(jpeg_layout(wrong_length)->complete);
    const size_t sof = bytes.find("\xFF\xC0");
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    // The length field is big-endian and counts itself but not the two marker bytes. A frame
    // header for three components holds 17, so 19 bytes are cut out or repeated.
    const size_t sof_len = 2 + ((static_cast<unsigned char>(bytes[sof + 2]) << 8) | static_cast<unsigned char>(bytes[sof + 3]));
    std::string no_frame = bytes.substr(0, sof) + bytes.substr(sof + sof_len);
    EXPECT_FALSE(jpeg_layout(no_frame)->complete);
    std::string two_frames = bytes.substr(0, sos) + bytes.substr(sof, sof_len) + bytes.substr(sos);
    EXPECT_FALSE(jpeg_layout(two_frames)->complete);
    // A comment is metadata to a tag reader.
    std::string comment = bytes.substr(0, 2) + std::string("\xFF\xFE\x00\x07hello", 9) + bytes.substr(2);
    auto commented = jpeg_layout(comment);
    EXPECT_TRUE(commented->complete);
    EXPECT_FALSE(commented->bare());
}

TEST_F(JpegStructure, OtherFilesAreNoJpeg) {
    test::write_file(dir / "text.jpg", "plain text");
    test::write_file(dir / "empty.jpg", "");
    for (const char* name : {"text.jpg", "empty.jpg", "missing.jpg"})
        EXPECT_FALSE(read_jpeg_file((dir / name).string())) << name;
    // Two bytes are too few to be taken for a JPEG; the cuts above start at 3, where a layout is
    // given.
    EXPECT_FALSE(jpeg_layout("\xFF\xD8"));
    EXPECT_FALSE(jpeg_layout("GIF89a"));
    test::make_heic(dir / "photo.heic", 32, 32);
    EXPECT_FALSE(read_jpeg_file((dir / "photo.heic").string()));
}

}  // namespace
}  // namespace zelvo
