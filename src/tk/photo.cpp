/*
 * Turns libvips images, encoded bytes or raw RGBA pixels into Tk photo images owned by C++
 * objects. from_encoded decodes and hands over to from_image, which converts to RGBA, scales,
 * makes a blank photo and fills it with put_rgba. Each photo remembers its interpreter's
 * generation and looks the interpreter up by it before every later call, doing nothing when none
 * is found. Failures to decode, convert or create come back as a null pointer.
 */
#include "tk/photo.h"

#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>
#include <vips/vips8>

#include <cmath>
#include <cstdlib>

#include "base/image_library.h"

namespace zelvo::tk {

namespace {

std::uint64_t g_next_photo = 1;

// 8-bit sRGB with alpha, whatever the source's bands and format.
vips::VImage to_rgba8(vips::VImage im) {
    // Wide formats go through a colour conversion first because the plain cast below clips instead
    // of scaling: a 16-bit value of 32768 would become 255, not a middle grey.
    if (im.interpretation() == VIPS_INTERPRETATION_CMYK || im.bands() < 3 ||
        im.interpretation() == VIPS_INTERPRETATION_RGB16 || im.interpretation() == VIPS_INTERPRETATION_GREY16 ||
        im.interpretation() == VIPS_INTERPRETATION_LAB || im.interpretation() == VIPS_INTERPRETATION_scRGB)
        im = im.colourspace(VIPS_INTERPRETATION_sRGB);
    if (im.format() != VIPS_FORMAT_UCHAR) im = im.cast(VIPS_FORMAT_UCHAR);
    if (im.bands() == 3) im = im.bandjoin_const({255});
    // The fourth band is used as alpha from here on; further bands are dropped.
    if (im.bands() > 4) im = im.extract_band(0, vips::VImage::option()->set("n", 4));
    return im;
}

}  // namespace

Photo::Photo(Interp& in, std::string name, int width, int height)
    : name_(std::move(name)), width_(width), height_(height), generation_(in.generation()) {}

// The Tk image goes with the last owner of this object, so whoever shows it by name has to keep
// the pointer.
Photo::~Photo() {
    if (Interp* in = Interp::current(generation_)) in->call({"image", "delete", name_});
}

std::shared_ptr<Photo> Photo::blank(Interp& in, int width, int height) {
    std::string name = "zelvo_photo" + std::to_string(g_next_photo++);
    // Tk takes a size of 0 as "fit the contents", so at least 1 is passed and the stored size
    // matches the real one.
    auto r = in.call({"image", "create", "photo", name, "-width", std::max(1, width), "-height", std::max(1, height)});
    if (!r.ok) return nullptr;
    return std::shared_ptr<Photo>(new Photo(in, name, std::max(1, width), std::max(1, height)));
}

void Photo::put_rgba(const unsigned char* rgba, int width, int height, int x, int y) {
    Interp* in = Interp::current(generation_);
    if (!in || !rgba) return;
    Tk_PhotoHandle h = Tk_FindPhoto(in->raw(), name_.c_str());
    if (!h) return;
    Tk_PhotoImageBlock block;
    block.pixelPtr = const_cast<unsigned char*>(rgba);
    block.width = width;
    block.height = height;
    // Rows must be packed without padding: the caller supplies width * height * 4 bytes.
    block.pitch = width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    // SET replaces the old pixels along with their alpha instead of blending over them. Tk copies
    // the block, so the caller may free its buffer afterwards.
    Tk_PhotoPutBlock(in->raw(), h, &block, x, y, width, height, TK_PHOTO_COMPOSITE_SET);
}

std::shared_ptr<Photo> Photo::from_image(Interp& in, const vips::VImage& image, int width, int height) {
    if (!image_library_ready()) return nullptr;
    try {
        vips::VImage im = to_rgba8(image);
        int w0 = im.width(), h0 = im.height();
        if (w0 <= 0 || h0 <= 0) return nullptr;
        if (width <= 0 && height <= 0) {
            width = w0;
            height = h0;
        } else if (width <= 0) {
            // A missing side follows the aspect ratio: 4000 x 3000 with a height of 150 gives a
            // width of 200. The least value of 1 keeps very thin images from rounding to nothing.
            // When both sides are given, the image is stretched to them.
            width = std::max(1, static_cast<int>(std::lround(static_cast<double>(w0) * height / h0)));
        } else if (height <= 0) {
            height = std::max(1, static_cast<int>(std::lround(static_cast<double>(h0) * width / w0)));
        }
        if (width != w0 || height != h0) {
            // Premultiplied, so transparent pixels do not bleed their colour into the edges.
            vips::VImage pre = im.premultiply();
            pre = pre.resize(static_cast<double>(width) / w0,
                             vips::VImage::option()->set("vscale", static_cast<double>(height) / h0));
            im = pre.unpremultiply().cast(VIPS_FORMAT_UCHAR);
            // Rounding in resize may leave a pixel more or less.
            if (im.width() != width || im.height() != height) {
                // Placed at the top left corner, a surplus row or column is cut off and a lacking
                // one repeats the edge, so the buffer has exactly the size put_rgba is told.
                im = im.embed(0, 0, width, height, vips::VImage::option()->set("extend", "copy"));
            }
        }
        size_t size = 0;
        // libvips works lazily, so the pixels are computed here and errors from the steps above
        // can surface only now.
        void* mem = im.write_to_memory(&size);
        if (!mem) return nullptr;
        auto photo = blank(in, width, height);
        if (photo) photo->put_rgba(static_cast<unsigned char*>(mem), width, height);
        // The memory is ours to free, also when no photo could be made.
        g_free(mem);
        return photo;
    } catch (const vips::VError&) {
        return nullptr;
    }
}

std::shared_ptr<Photo> Photo::from_encoded(Interp& in, std::string_view bytes, int width, int height) {
    if (bytes.empty() || !image_library_ready()) return nullptr;
    try {
        // Sequential access allows one pass from top to bottom, which copy_memory uses up;
        // from_image then reads the copy in any order.
        vips::VImage im = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                                        vips::VImage::option()->set("access", "sequential"));
        // The buffer is only borrowed: finish decoding before it goes.
        im = im.copy_memory();
        return from_image(in, im, width, height);
    } catch (const vips::VError&) {
        return nullptr;
    }
}

}  // namespace zelvo::tk
