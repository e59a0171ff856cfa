// The pixel side of the photo step, on libvips: opening a photo, checking that it decodes,
// turning it upright, scaling it to an exact size with a Lanczos filter, and bringing its pixels
// to what the JPEG writer takes.
#pragma once

#include <vips/vips8>

#include <string>

namespace zelvo {

// A photo opened for its header only; no pixels are decoded yet.
struct PhotoSource {
    std::string path;
    vips::VImage header;
    int orientation = 1;  // EXIF orientation, 1 when there is none
    int width = 0;        // of the upright photo
    int height = 0;
    bool jpeg = false;    // read by the JPEG loader (whatever its extension says)
    bool tiff = false;    // read by the TIFF loader, which attaches no EXIF block
};

// Throws vips::VError when the file is no image the library can read.
PhotoSource open_photo(const std::string& path);

// Fails (vips::VError) on a damaged file, here rather than after it was copied. A JPEG whose
// marker structure is whole, every scan up to the end-of-image marker, passes without decoding;
// any other JPEG is decoded at an eighth of its size (the decoder still reads all of its data),
// other files in full.
void check_decodes(const PhotoSource& photo);

// The decoder's own scaling always leaves at least this much of the reduction to the Lanczos
// step: decoder scaling alone (a 4 x reduction decoded at 1/4) aliases fine detail visibly.
// 2 would be libvips' thumbnail rule, which forgoes the gain at the usual 2.8 x of a 12 MP
// photo going to 1080.
inline constexpr double MIN_LANCZOS_FACTOR = 1.3;

// The photo upright at exactly w x h (w and h of the upright photo). A JPEG is decoded straight
// at 1/2, 1/4 or 1/8 of its size where that stays at or above the target, which is several
// times faster than a full decode; a Lanczos-3 reduction then gives the exact size.
vips::VImage upright_scaled(const PhotoSource& photo, int w, int h);

// The photo upright at its own size.
vips::VImage upright(const PhotoSource& photo);

// Lanczos-3 resize of an image to exactly w x h.
vips::VImage resize_exact(const vips::VImage& img, int w, int h);

// 8-bit grey, RGB or CMYK without alpha. An alpha channel is dropped, not blended, so transparent
// areas keep the colour stored in their pixels; grey with alpha becomes RGB (and loses a grey ICC
// profile, which would not fit its pixels); 16-bit and other deep images become 8-bit.
vips::VImage to_jpeg_pixels(vips::VImage img);

}  // namespace zelvo
