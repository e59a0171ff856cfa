#include "media/engine/picture_frames.h"

#include <vips/vips8>

#include <array>
#include <cstdint>
#include <fstream>

#include "base/constants.h"
#include "base/image_library.h"
#include "media/metadata/picture_metadata.h"

namespace zelvo {

namespace {

std::uint32_t big_endian(const std::array<unsigned char, 8>& b, size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

// The frame count of an animated PNG's control chunk, which comes before the picture data; 1
// for a still PNG. The image library reads only the still picture of such a file.
int png_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 8> head{};
    static constexpr std::array<unsigned char, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in.read(reinterpret_cast<char*>(head.data()), 8) || head != SIGNATURE) return 1;
    // A few ancillary chunks at most stand before the picture data.
    for (int chunks = 0; chunks < 64; ++chunks) {
        if (!in.read(reinterpret_cast<char*>(head.data()), 8)) return 1;
        const std::uint32_t length = big_endian(head, 0);
        const std::string type(reinterpret_cast<const char*>(head.data()) + 4, 4);
        if (type == "acTL") {
            std::array<unsigned char, 8> control{};
            if (length < 8 || !in.read(reinterpret_cast<char*>(control.data()), 8)) return 1;
            const std::uint32_t frames = big_endian(control, 0);
            return frames > 1 && frames <= 0x7FFFFFFF ? static_cast<int>(frames) : 1;
        }
        if (type == "IDAT" || type == "IEND") return 1;
        if (!in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur)) return 1;  // the data and its CRC
    }
    return 1;
}

int library_pages(const std::string& path) {
    ensure_image_library();
    try {
        const vips::VImage header = vips::VImage::new_from_file(path.c_str());
        if (!header.get_typeof(VIPS_META_N_PAGES)) return 1;
        const int pages = header.get_int(VIPS_META_N_PAGES);
        return pages > 1 ? pages : 1;
    } catch (const vips::VError&) {
        return 1;
    }
}

}  // namespace

int picture_frames(const std::string& path, std::string_view ext) {
    if (ext == ".png") return png_frames(path);
    static const ExtList SEVERAL = {".webp", ".tif", ".tiff", ".heic", ".heif"};
    if (!has_ext(SEVERAL, ext)) return 1;
    // Not opened by the image library at all: the conversion, which looks at it first, says why.
    if (picture_metadata_over_limit(path)) return 1;
    return library_pages(path);
}

std::string frames_copied_line(const std::string& file, int frames) {
    return file + " holds " + std::to_string(frames) + " frames; copied unchanged";
}

}  // namespace zelvo
