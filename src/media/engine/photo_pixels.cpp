/*
 * Photos are opened lazily: open_photo reads the header, and the PhotoSource it returns carries
 * the path, upright size and loader flags that the later steps rely on. The pixel steps don't
 * decode from that header image; they load the file again by its path, with options that suit the
 * step. Each load uses load_options, so a truncated file raises vips::VError instead of giving a
 * partly filled picture. Since libvips evaluates on demand, much decoding happens only when a
 * caller consumes the returned image.
 */
#include "media/engine/photo_pixels.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

#include "base/image_library.h"
#include "media/metadata/jpeg_structure.h"

namespace zelvo {

using vips::VImage;

namespace {

// 1 means already upright; values outside 1 to 8 are treated the same way, so they cause no turn.
bool turns(int orientation) { return orientation >= 2 && orientation <= 8; }
bool swaps(int orientation) { return orientation >= 5 && orientation <= 8; }

// Builds a fresh option set per call, because libvips frees the options it is given; one set can't
// serve two loads.
vips::VOption* load_options() { return VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED); }

// The search through every loader opens the file once per candidate; a JPEG goes straight to its
// own loader.
VImage open_header(const std::string& path) {
    // A file shorter than three bytes fails the read and goes through the general search as well.
    std::ifstream in(path, std::ios::binary);
    char head[3] = {};
    if (in.read(head, 3) && std::string_view(head, 3) == "\xFF\xD8\xFF")
        return VImage::jpegload(path.c_str(), load_options());
    return VImage::new_from_file(path.c_str(), load_options());
}

// The marker structure is walked, not decoded: a file cut short, the damage a copy meets, lacks
// its last scan's end or the end-of-image marker.
bool jpeg_complete(const std::string& path) {
    auto bytes = read_jpeg_file(path);
    auto layout = bytes ? jpeg_layout(*bytes) : std::nullopt;
    return layout && layout->complete;
}

}  // namespace

PhotoSource open_photo(const std::string& path) {
    ensure_image_library();
    PhotoSource p;
    p.path = path;
    p.header = open_header(path);
    if (p.header.get_typeof(VIPS_META_ORIENTATION)) p.orientation = p.header.get_int(VIPS_META_ORIENTATION);
    // Orientations 5 to 8 lie on their side: 4032 x 3024 stored with orientation 6 is reported as
    // 3024 x 4032.
    p.width = swaps(p.orientation) ? p.header.height() : p.header.width();
    p.height = swaps(p.orientation) ? p.header.width() : p.header.height();
    const std::string loader = p.header.get_typeof("vips-loader") ? p.header.get_string("vips-loader") : "";
    p.jpeg = loader == "jpegload";
    p.tiff = loader == "tiffload";
    return p;
}

std::optional<std::string> over_pixel_limit(std::int64_t width, std::int64_t height) {
    // The 64-bit parameters keep the product of two int sizes from overflowing. A size exactly at
    // the limit passes.
    if (width <= 0 || height <= 0 || width * height <= MAX_DECODED_PIXELS) return std::nullopt;
    return "it declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
           std::to_string(width * height / 1'000'000) + " megapixels), more than the " +
           std::to_string(MAX_DECODED_PIXELS / 1'000'000) + " megapixels a photo is decoded at";
}

void check_decodes(const PhotoSource& photo) {
    if (photo.jpeg && jpeg_complete(photo.path)) return;
    // Loading alone decodes nothing; the average needs every pixel, so asking for it forces the
    // decode, and its value is discarded.
    VImage full = photo.jpeg ? VImage::jpegload(photo.path.c_str(), load_options()->set("shrink", 8))
                             : VImage::new_from_file(photo.path.c_str(),
                                                     load_options()->set("access", VIPS_ACCESS_SEQUENTIAL));
    (void)full.avg();
}

VImage resize_exact(const VImage& img, int w, int h) {
    // Each axis has its own scale, because w and h were rounded separately and needn't keep the
    // exact aspect ratio.
    VImage out = img.resize(static_cast<double>(w) / img.width(), VImage::option()
                                                                     ->set("vscale", static_cast<double>(h) / img.height())
                                                                     ->set("kernel", VIPS_KERNEL_LANCZOS3));
    // The library rounds the scaled size; the last row or column is repeated or cut to fit.
    if (out.width() != w || out.height() != h)
        out = out.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return out;
}

VImage upright_scaled(const PhotoSource& photo, int w, int h) {
    // Scaled as stored, then turned: turning the small picture is the cheap way round.
    const bool swap = swaps(photo.orientation);
    // The target is given upright but the scaling happens as stored, so a 1080 x 1440 target for a
    // sideways photo becomes 1440 x 1080 here.
    const int sw = swap ? h : w, sh = swap ? w : h;
    auto options = load_options()->set("access", VIPS_ACCESS_SEQUENTIAL);
    VImage img;
    if (photo.jpeg) {
        const double factor = std::min(static_cast<double>(photo.header.width()) / sw,
                                       static_cast<double>(photo.header.height()) / sh);
        // The axis that shrinks least sets the limit. From 4032 x 3024 to 1440 x 1080 the factor
        // is 2.8: halving is allowed as 2 x 1.3 = 2.6 fits, a quarter is not as 5.2 doesn't, so
        // Lanczos gets the remaining 1.4.
        int shrink = 1;
        while (shrink < 8 && shrink * 2 * MIN_LANCZOS_FACTOR <= factor) shrink *= 2;
        img = VImage::jpegload(photo.path.c_str(), options->set("shrink", shrink));
    } else {
        img = VImage::new_from_file(photo.path.c_str(), options);
    }
    img = resize_exact(img, sw, sh);
    // Sequential access hands out rows from top to bottom only, while a turn reads them in another
    // order, so the pixels go to memory first.
    if (turns(photo.orientation)) img = img.copy_memory().autorot();
    return img;
}

VImage upright(const PhotoSource& photo) {
    VImage img = to_jpeg_pixels(
        VImage::new_from_file(photo.path.c_str(), load_options()->set("access", VIPS_ACCESS_SEQUENTIAL)));
    // The pixels were already reduced to 8 bits without alpha, which keeps this full-size memory
    // copy small.
    if (turns(photo.orientation)) img = img.copy_memory().autorot();
    return img;
}

VImage to_jpeg_pixels(VImage img) {
    const bool cmyk = img.interpretation() == VIPS_INTERPRETATION_CMYK;
    // Noted before the alpha band is dropped below, after which this picture looks like plain
    // grey.
    const bool grey_alpha = !cmyk && img.bands() == 2;
    if (img.format() != VIPS_FORMAT_UCHAR && !cmyk) {
        img = img.colourspace(img.bands() <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
        if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    } else if (img.format() != VIPS_FORMAT_UCHAR) {
        // 16-bit ink values keep their top byte; a plain cast would clip them all to full ink.
        img = img.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", img.format() == VIPS_FORMAT_USHORT));
    }
    const int colour_bands = cmyk ? 4 : (img.bands() <= 2 ? 1 : 3);
    // Colour bands come first, so keeping the leading ones drops alpha and any extra band:
    // five-band CMYK keeps four.
    if (img.bands() > colour_bands) img = img.extract_band(0, VImage::option()->set("n", colour_bands));
    if (grey_alpha) {
        img = VImage::bandjoin(std::vector<VImage>{img, img, img})
                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        size_t len = 0;
        const void* icc = img.get_typeof(VIPS_META_ICC_NAME) ? img.get_blob(VIPS_META_ICC_NAME, &len) : nullptr;
        // Bytes 16 to 19 of an ICC header name the profile's colour space; the length test keeps
        // the read inside the block.
        if (icc && len >= 20 && std::string_view(static_cast<const char*>(icc) + 16, 4) == "GRAY")
            img.remove(VIPS_META_ICC_NAME);
    }
    return img;
}

}  // namespace zelvo
