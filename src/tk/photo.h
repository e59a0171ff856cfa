// Tk photo images filled with pixels decoded by libvips.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vips {
class VImage;
}

namespace zelvo::tk {

class Interp;

// A Tk photo image, deleted when the last owner lets it go. Widgets that show it keep a
// reference, so it may be dropped by the code that made it.
class Photo {
public:
    ~Photo();
    Photo(const Photo&) = delete;
    Photo& operator=(const Photo&) = delete;

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // An empty photo of the given size (all pixels transparent).
    static std::shared_ptr<Photo> blank(Interp& in, int width, int height);
    // The image resized to exactly width x height (aspect ratio not kept; 0 keeps that side,
    // or scales it with the other when only one is given). Any band layout and format that
    // libvips can turn into 8-bit sRGB is accepted. Null when the image cannot be converted.
    static std::shared_ptr<Photo> from_image(Interp& in, const vips::VImage& image, int width = 0,
                                             int height = 0);
    // Decodes an encoded image (PNG, JPEG, ...) from memory; null on any decoding error.
    static std::shared_ptr<Photo> from_encoded(Interp& in, std::string_view bytes, int width = 0,
                                               int height = 0);

    // Copies 8-bit RGBA pixels (row-major, width*height*4 bytes) into the photo at (x, y).
    void put_rgba(const unsigned char* rgba, int width, int height, int x = 0, int y = 0);

private:
    Photo(Interp& in, std::string name, int width, int height);
    std::string name_;
    int width_ = 0, height_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zelvo::tk
