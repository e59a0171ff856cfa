/*
 * Tests a base64 decoder and the three image texts built into the program. Each image test decodes
 * its text to bytes, stops through ASSERT if that gave nothing, and then looks at the result. The
 * icon is first taken apart field by field with u16 and u32, because only its second image is a
 * PNG. PNG bytes go through load_png, which has libvips decode them so that size, bands and pixel
 * values can be compared.
 */
#include "assets/assets.h"
#include "base/image_library.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <cstdint>
#include <cstring>

using namespace zelvo;

namespace {

// Uses memcpy because the offset need not be aligned for the type. The value comes out in the
// host's byte order, so the icon's little-endian fields read correctly on a little-endian machine.
// The length is not checked here; the caller must do that first.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t u16(const std::string& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

vips::VImage load_png(const std::string& bytes) {
    ensure_image_library();
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // new_from_buffer does not copy the bytes and decodes lazily. copy_memory forces the decoding
    // now, so a caller may pass a temporary string, as the icon test does with substr.
    return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
}

}  // namespace

TEST(Base64, DecodesTheStandardAlphabetAndSkipsLineFeeds) {
    // The optional separates empty text, which decodes to an empty string, from refused input,
    // which gives nullopt.
    struct Case { const char* in; std::optional<std::string> out; } cases[] = {
        {"", std::string()},
        {"TWFu", std::string("Man")},
        {"TWE=", std::string("Ma")},
        {"TQ==", std::string("M")},
        {"TW\nFu\nTQ==", std::string("ManM")},
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"TWF", std::nullopt},        // length not a multiple of four
        {"TQ=a", std::nullopt},       // data after padding
        {"T===", std::nullopt},
        {"TW-u", std::nullopt},       // URL-safe alphabet is not standard base64
        {"TW Fu", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(base64_decode(c.in), c.out) << c.in;
}

TEST(BuiltInImages, TextIsInLinesOfTwoHundredWithNoFinalLineFeed) {
    for (std::string_view text : {LOGO_B64, WELCOME_LOGO_B64, BLACK_B64}) {
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n');
        size_t start = 0;
        while (true) {
            size_t nl = text.find('\n', start);
            size_t len = (nl == std::string_view::npos ? text.size() : nl) - start;
            // The last line has no line feed, so its length runs to the end of the text and may be
            // under 200.
            if (nl == std::string_view::npos) {
                EXPECT_LE(len, 200u);
                break;
            }
            EXPECT_EQ(len, 200u);
            start = nl + 1;
        }
    }
}

TEST(BuiltInImages, LogoIsAnIconWithABitmapAndAPng) {
    auto ico = base64_decode(LOGO_B64);
    ASSERT_TRUE(ico);
    const std::string& b = *ico;
    // A 6-byte header and two 16-byte entries make 38 bytes, so the entries start at 6 and 22.
    ASSERT_GE(b.size(), 38u);
    EXPECT_EQ(u16(b, 0), 0);  // reserved
    EXPECT_EQ(u16(b, 2), 1);  // icon
    ASSERT_EQ(u16(b, 4), 2);  // two images

    // First: 128 x 128, 32 bits, a bitmap with its mask.
    EXPECT_EQ(uint8_t(b[6]), 128);
    EXPECT_EQ(uint8_t(b[7]), 128);
    EXPECT_EQ(u16(b, 6 + 6), 32);
    uint32_t size1 = u32(b, 6 + 8), off1 = u32(b, 6 + 12);
    // A 40-byte header, four bytes per pixel, and a mask of one bit per pixel: 128 / 8 = 16 bytes
    // for each of 128 rows, 67624 bytes in total.
    EXPECT_EQ(size1, 40u + 128 * 128 * 4 + 128 * 16);
    ASSERT_LE(off1 + size1, b.size());
    EXPECT_EQ(u32(b, off1), 40u);                            // header size
    EXPECT_EQ(static_cast<int32_t>(u32(b, off1 + 4)), 128);  // width
    EXPECT_EQ(static_cast<int32_t>(u32(b, off1 + 8)), 256);  // height counts the mask
    EXPECT_EQ(u16(b, off1 + 14), 32);                        // bits per pixel

    // Second: 256 x 256 (written as 0), a PNG of 8-bit RGBA.
    EXPECT_EQ(uint8_t(b[22]), 0);
    EXPECT_EQ(uint8_t(b[23]), 0);
    uint32_t size2 = u32(b, 22 + 8), off2 = u32(b, 22 + 12);
    // Equality, not just a bound: the PNG must end exactly where the file ends.
    ASSERT_EQ(off2 + size2, b.size());
    auto png = load_png(b.substr(off2, size2));
    EXPECT_EQ(png.width(), 256);
    EXPECT_EQ(png.height(), 256);
    EXPECT_EQ(png.bands(), 4);
    EXPECT_EQ(png.format(), VIPS_FORMAT_UCHAR);
}

TEST(BuiltInImages, WelcomeLogoIsOpaqueOnTheWindowGrey) {
    auto bytes = base64_decode(WELCOME_LOGO_B64);
    ASSERT_TRUE(bytes);
    auto img = load_png(*bytes);
    EXPECT_EQ(img.width(), 1023);
    EXPECT_EQ(img.height(), 760);
    ASSERT_EQ(img.bands(), 4);
    EXPECT_EQ(img.format(), VIPS_FORMAT_UCHAR);
    // A minimum of 255 in the alpha band means that every pixel is opaque.
    EXPECT_EQ(img.extract_band(3).min(), 255.0);
    auto corner = img.getpoint(2, 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(corner[i], 0xF3, 4);
}

TEST(BuiltInImages, BlackIsOpaqueBlack) {
    auto bytes = base64_decode(BLACK_B64);
    ASSERT_TRUE(bytes);
    auto img = load_png(*bytes);
    EXPECT_EQ(img.width(), 1152);
    EXPECT_EQ(img.height(), 720);
    ASSERT_EQ(img.bands(), 4);
    EXPECT_EQ(img.format(), VIPS_FORMAT_UCHAR);
    // Takes bands 0 to 2 together; a maximum of 0 means no colour value differs from black.
    EXPECT_EQ(img.extract_band(0, vips::VImage::option()->set("n", 3)).max(), 0.0);
    EXPECT_EQ(img.extract_band(3).min(), 255.0);
}
