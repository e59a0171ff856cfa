/*
 * Tests the pixel work behind the photo step directly, without tasks, settings or metadata tools.
 * A photo is opened first, which reads its header and gives its upright size; the result is then
 * scaled, turned or checked for damage. Scaled output is judged by its signal-to-noise ratio
 * against a slow reference that decodes every pixel. The remaining tests cover the pixel limit,
 * exact sizes and the conversion to what a JPEG can hold.
 */
#include "media/engine/photo_pixels.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/engine_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Peak signal-to-noise ratio in dB for 8-bit values: a mean squared error of 65 gives about 30 dB.
// The floor of 1e-12 avoids a division by zero, so identical images score about 168 dB instead of
// infinity.
double psnr(const VImage& a, const VImage& b) {
    VImage d = a.cast(VIPS_FORMAT_DOUBLE) - b.cast(VIPS_FORMAT_DOUBLE);
    return 10.0 * std::log10(255.0 * 255.0 / std::max(1e-12, (d * d).avg()));
}

// Every pixel decoded, turned upright, then one Lanczos-3 reduction to w x h.
VImage full_size_lanczos(const fs::path& path, int w, int h) {
    // The turn comes first because w and h are upright sizes; for a photo on its side the factors
    // would otherwise belong to the wrong axes.
    VImage full = VImage::new_from_file(path.c_str()).autorot();
    return full.reduce(static_cast<double>(full.width()) / w, static_cast<double>(full.height()) / h,
                       VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3))
        .cast(VIPS_FORMAT_UCHAR);
}

// The limit counts the pixels a photo declares, whatever its shape; one at the limit is decoded.
TEST(PhotoPixels, PixelLimitCountsWidthTimesHeight) {
    // The limit is 200,000,000 pixels, and reaching it exactly is allowed. 20000 x 10001 is over
    // by 20,000; 14142 squared is 199,996,164 and passes, while 14143 squared is 200,024,449 and
    // does not.
    const struct {
        std::int64_t width, height;
        bool over;
    } cases[] = {
        {20000, 10000, false}, {10000, 20000, false}, {20000, 10001, true}, {10001, 20000, true},
        {5000, 50000, true},   {50000, 5000, true},   {20000, 1, false},    {1, 20000, false},
        {14142, 14142, false}, {14143, 14143, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(over_pixel_limit(c.width, c.height).has_value(), c.over) << c.width << " x " << c.height;
}

TEST(PhotoPixels, ShrinkOnLoadMatchesAFullSizeLanczosResize) {
    test::TempDir dir;
    test::PhotoSpec spec;
    spec.width = 2016;
    spec.height = 1512;
    spec.quality = 95;
    test::make_photo(dir / "detail.jpg", spec);
    PhotoSource photo = open_photo((dir / "detail.jpg").string());
    // Reductions by 2.8 (decoded at 1/2, Lanczos 1.4), 4 (at 1/2, Lanczos 2) and 6.3 (at 1/4, Lanczos 1.6).
    for (const int target : {540, 378, 240}) {
        // The source is 4:3 and the targets divide evenly, giving widths of 720, 504 and 320, so
        // both axes shrink by the same factor.
        const int w = target * 4 / 3;
        VImage ours = upright_scaled(photo, w, target);
        ASSERT_EQ(ours.width(), w);
        ASSERT_EQ(ours.height(), target);
        const double db = psnr(ours, full_size_lanczos(dir / "detail.jpg", w, target));
        // Puts the measured value into the test report, so a slow decline can be seen while it is
        // still above the threshold.
        RecordProperty("psnr_" + std::to_string(target), std::to_string(db));
        EXPECT_GE(db, 40.0) << target;
    }
}

TEST(PhotoPixels, EveryOrientationComesOutUpright) {
    test::TempDir dir;
    for (int o = 1; o <= 8; ++o) {
        test::PhotoSpec spec;
        spec.width = 480;
        spec.height = 320;
        spec.orientation = o;
        spec.softness = 1.5;
        const fs::path p = dir / ("o" + std::to_string(o) + ".jpg");
        test::make_photo(p, spec);
        PhotoSource photo = open_photo(p.string());
        // Orientations 5 to 8 include a quarter turn, so the stored 480x320 counts as 320x480. The
        // opened photo already reports upright sizes, and callers must pass upright targets.
        const bool swap = o >= 5;
        EXPECT_EQ(photo.width, swap ? 320 : 480) << o;
        const int w = swap ? 120 : 180, h = swap ? 180 : 120;
        VImage ours = upright_scaled(photo, w, h);
        ASSERT_EQ(ours.width(), w) << o;
        ASSERT_EQ(ours.height(), h) << o;
        EXPECT_GT(psnr(ours, full_size_lanczos(p, w, h)), 35.0) << o;
        VImage same = upright(photo);
        EXPECT_EQ(same.width(), photo.width) << o;
        // Without scaling the two should be practically the same pixels, hence a much stricter
        // bound than for the reduced picture.
        EXPECT_GT(psnr(same, VImage::new_from_file(p.c_str()).autorot()), 60.0) << o;
    }
}

TEST(PhotoPixels, ResizeExactHitsEverySize) {
    VImage img = VImage::black(537, 716, VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR);
    // Sizes that one shared, rounded factor could miss: 479x639 is slightly off the source's
    // shape, 1x1 is the smallest possible, and 100x700 shrinks the width by 5.37 but the height by
    // barely 1.02.
    for (auto [w, h] : {std::pair{479, 639}, {1, 1}, {268, 357}, {100, 700}}) {
        VImage out = resize_exact(img, w, h);
        EXPECT_EQ(out.width(), w);
        EXPECT_EQ(out.height(), h);
    }
}

TEST(PhotoPixels, JpegPixelsDropAlphaAndTurnGreyWithAlphaToRgb) {
    VImage xy = VImage::xyz(16, 8);
    VImage grey = (xy[0] * 10).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    VImage alpha = (xy[1] * 30).cast(VIPS_FORMAT_UCHAR);
    VImage grey_alpha = grey.bandjoin(alpha);
    // Multiplying by 257 spreads 8 bits over 16, so grey 70 becomes 17990, whose high byte is 70
    // again. One expected value therefore fits all four inputs.
    VImage grey16_alpha = (grey_alpha.cast(VIPS_FORMAT_USHORT) * 257)
                              .cast(VIPS_FORMAT_USHORT)
                              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    VImage rgba = VImage::bandjoin(std::vector<VImage>{grey, grey, grey, alpha})
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    struct Case {
        const char* what;
        VImage in;
        int bands;
    };
    for (const Case& c : {Case{"grey", grey, 1}, Case{"grey with alpha", grey_alpha, 3},
                          Case{"16-bit grey with alpha", grey16_alpha, 3}, Case{"RGBA", rgba, 3}}) {
        VImage out = to_jpeg_pixels(c.in);
        EXPECT_EQ(out.bands(), c.bands) << c.what;
        EXPECT_EQ(out.format(), VIPS_FORMAT_UCHAR) << c.what;
        // The stored grey, not blended with anything.
        for (int b = 0; b < c.bands; ++b) EXPECT_EQ(out.getpoint(7, 5)[b], 70) << c.what << " band " << b;
    }

    // A grey ICC profile does not go along into RGB pixels; a profile of RGB pixels does.
    std::string gray_profile(128, '\0'), rgb_profile(128, '\0');
    // An ICC header is 128 bytes long and names its colour space in four characters at offset 16,
    // which is why "RGB " needs the trailing space. This header is all that the choice below has
    // to go by.
    gray_profile.replace(16, 4, "GRAY");
    rgb_profile.replace(16, 4, "RGB ");
    // Metadata is attached to a copy, because libvips images may be shared and the original should
    // stay untagged.
    VImage tagged = grey_alpha.copy();
    vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, gray_profile.data(), gray_profile.size());
    EXPECT_FALSE(to_jpeg_pixels(tagged).get_typeof(VIPS_META_ICC_NAME));
    tagged = rgba.copy();
    vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, rgb_profile.data(), rgb_profile.size());
    EXPECT_TRUE(to_jpeg_pixels(tagged).get_typeof(VIPS_META_ICC_NAME));
}

TEST(PhotoPixels, DamageShowsBeforeACopy) {
    test::TempDir dir;
    test::PhotoSpec spec;
    spec.width = 320;
    spec.height = 240;
    test::make_photo(dir / "good.jpg", spec);
    // Has to pass without an exception, or the throws expected below would say nothing about
    // damage.
    check_decodes(open_photo((dir / "good.jpg").string()));
    std::string bytes = test::read_file(dir / "good.jpg");
    // The first two thirds include the header, so opening succeeds. The loss shows when the pixels
    // are read, and libvips puts that off until something asks for them.
    test::write_file(dir / "cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    PhotoSource cut = open_photo((dir / "cut.jpg").string());  // the header alone still reads
    // Every time: with several threads per pipeline libvips lost this error now and then.
    for (int i = 0; i < 20; ++i) EXPECT_THROW(check_decodes(cut), vips::VError) << i;
    test::write_file(dir / "text.jpg", "plain text");
    // Plain text already fails on opening, since no loader accepts it.
    EXPECT_THROW(open_photo((dir / "text.jpg").string()), vips::VError);
}

}  // namespace
}  // namespace zelvo
