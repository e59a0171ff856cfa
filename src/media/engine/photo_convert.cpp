// The photo step: libvips decodes, turns upright, scales with a Lanczos filter and writes the
// JPEG; a HEIC photo comes through FFmpeg or libheif, and it and a TIFF photo (whose EXIF libvips
// does not read) get their tags from ExifTool afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "base/constants.h"
#include "base/image_library.h"
#include "base/log.h"
#include "media/engine/conversion_step.h"
#include "media/engine/heic_decode.h"
#include "media/engine/jpeg_metadata.h"
#include "media/engine/photo_pixels.h"
#include "media/engine/picture_frames.h"
#include "media/metadata/exif_block.h"
#include "media/metadata/metadata_transfer.h"
#include "media/metadata/picture_metadata.h"

namespace zelvo {

namespace {

using vips::VImage;

constexpr int JPEG_QUALITY = 95;
constexpr unsigned ORIENTATION_TAG = 0x0112;

bool turns(int orientation) { return orientation >= 2 && orientation <= 8; }

// libvips keeps one error buffer for the whole process, so its text may belong to another job
// running at the same time: a failure is described by what this job was doing when it came.
template <class F>
auto described(const std::string& failure, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const vips::VError&) {
        throw std::runtime_error(failure);
    }
}

PhotoSource open_described(const std::string& path) {
    try {
        return open_photo(path);
    } catch (const vips::VError&) {
        // Asked only now: it opens the file once more.
        const bool known = vips_foreign_find_load(path.c_str()) != nullptr;
        throw std::runtime_error(known ? "its header cannot be read as an image"
                                       : "it is not an image format the image library reads");
    }
}

constexpr const char* DAMAGED = "its picture data is damaged or incomplete";

std::optional<std::string> blob_of(const VImage& im, const char* name) {
    if (!im.get_typeof(name)) return std::nullopt;
    size_t len = 0;
    const void* p = im.get_blob(name, &len);
    return std::string(static_cast<const char*>(p), len);
}

std::optional<int> whole_number(const std::string& s) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

void write_all(const std::string& path, const void* data, size_t len) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t w = ::write(fd, p, len);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
        }
        p += w;
        len -= static_cast<size_t>(w);
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

// ExifTool copies the original's embedded thumbnail as it was stored: sideways when the
// original's orientation turned the picture, which the copy no longer says. `orientation` is
// asked only when the JPEG has a thumbnail.
void drop_turned_thumbnail(const std::string& path, const std::function<int()>& orientation) {
    const std::string jpeg = read_all(path);
    auto exif = exif_of_jpeg(jpeg);
    if (!exif || exif_has_thumbnail(*exif) != true || !turns(orientation())) return;
    auto edited = exif_without_thumbnail(*exif);
    auto patched = edited ? jpeg_with_exif(jpeg, edited) : std::nullopt;
    if (patched) write_all(path, patched->data(), patched->size());
}

// The EXIF orientation of an original whose EXIF libvips reads; 1 when it has none.
int exif_orientation(const std::string& path) {
    try {
        VImage header = VImage::new_from_file(path.c_str());
        auto exif = blob_of(header, VIPS_META_EXIF_NAME);
        auto values = exif ? exif_tag_texts(*exif, ORIENTATION_TAG) : std::vector<std::string>{};
        return values.empty() ? 1 : whole_number(values.front()).value_or(1);
    } catch (const vips::VError&) {
        return 1;
    }
}

// The EXIF block to put into the JPEG in place of the one libvips writes: the photo's own,
// without its orientation entry when the pixels were turned; none when the photo had none
// (libvips would invent one). Not replaced at all when the block cannot be edited.
struct ExifChoice {
    bool replace = false;
    std::optional<std::string> exif;
};

ExifChoice output_exif(const std::optional<std::string>& source, int orientation) {
    if (!source || source->empty()) return {true, std::nullopt};
    if (turns(orientation)) {
        // The embedded thumbnail was stored as the picture was, and is not turned with it.
        auto edited = exif_without_orientation(*source);
        if (edited) edited = exif_without_thumbnail(*edited);
        if (!edited) return {false, std::nullopt};
        return {true, std::move(edited)};
    }
    return {true, exif_with_header(*source)};
}

ConversionOutcome run(const ConversionRequest& r) {
    ensure_image_library();
    const std::string& img_s = r.settings->img_s;

    // One JPEG would keep a single frame of them.
    if (r.frames > 1) {
        std::string err;
        if (!copy_with_times(r.input_path, r.write_path, r.times, &err)) throw std::runtime_error(err);
        log::logger().info(frames_copied_line(r.filename, r.frames));
        return ConversionOutcome::copied();
    }

    // Decode (lazily: only the header is read here, except for HEIC).
    VImage img;
    PhotoSource photo;
    int w = 0, h = 0;
    if (r.is_heic) {
        img = decode_heic(r.input_path, r.ffmpeg_exe);
        w = img.width();
        h = img.height();
    } else {
        if (auto why = picture_metadata_over_limit(r.input_path)) throw std::runtime_error(*why);
        photo = open_described(r.input_path);
        w = photo.width;
        h = photo.height;
        if (auto why = over_pixel_limit(w, h)) throw std::runtime_error(*why);
    }

    // Scaled only when its short edge is longer than the target.
    std::optional<int> target;
    if (img_s != "as original") {
        target = whole_number(img_s);
        if (!target) throw std::runtime_error("unknown photo size setting \"" + img_s + "\"");
    }
    const bool res_needed = target && std::min(w, h) > *target;
    std::string final_lower = r.final_ext;
    std::transform(final_lower.begin(), final_lower.end(), final_lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool fmt_match = final_lower == r.ext;

    // A JPEG that needs no work is copied, once it is known to decode.
    if (!res_needed && fmt_match && !r.is_heic) {
        described(DAMAGED, [&] { check_decodes(photo); });
        std::string err;
        if (!copy_with_times(r.input_path, r.write_path, r.times, &err)) throw std::runtime_error(err);
        return ConversionOutcome::copied();
    }

    // Upright and scaled. The short edge becomes the target; the products are
    // truncated, so it can come out one pixel short.
    if (res_needed) {
        const double scale = static_cast<double>(*target) / std::min(w, h);
        const int nw = std::max(1, static_cast<int>(w * scale));
        const int nh = std::max(1, static_cast<int>(h * scale));
        img = described(DAMAGED,
                        [&] { return r.is_heic ? resize_exact(img, nw, nh) : upright_scaled(photo, nw, nh); });
    } else if (!r.is_heic) {
        img = described(DAMAGED, [&] { return upright(photo); });
    }

    // Pixel modes the JPEG writer accepts.
    img = described("its pixel format cannot be written as JPEG", [&] { return to_jpeg_pixels(img); });

    // The photo's metadata goes along; a HEIC photo gets its tags from ExifTool below.
    ExifChoice exif;
    if (!r.is_heic) {
        try {
            exif = output_exif(blob_of(photo.header, VIPS_META_EXIF_NAME), photo.orientation);
            if (turns(photo.orientation)) {
                if (auto xmp = blob_of(img, VIPS_META_XMP_NAME)) {
                    std::string edited = xmp_without_orientation(*xmp);
                    img = img.copy();
                    vips_image_set_blob_copy(img.get_image(), VIPS_META_XMP_NAME, edited.data(), edited.size());
                }
            }
        } catch (const vips::VError&) {
            log::logger().warning("Metadata extraction failed for " + r.filename + ": its metadata cannot be read");
        } catch (const std::exception& e) {
            log::logger().warning("Metadata extraction failed for " + r.filename + ": " + e.what());
        }
    }

    if (r.cancel_check && r.cancel_check()) return ConversionOutcome::cancelled();

    // Quality 95 with 4:2:0 chroma, nothing else set.
    auto options = VImage::option()->set("Q", JPEG_QUALITY)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON);
    if (r.is_heic) options->set("strip", true);
    // The picture is decoded only now, as it is encoded.
    VipsBlob* blob = described(DAMAGED, [&] { return img.jpegsave_buffer(options); });
    size_t len = 0;
    const void* data = vips_blob_get(blob, &len);
    std::optional<std::string> patched;
    if (exif.replace) patched = jpeg_with_exif(std::string_view(static_cast<const char*>(data), len), exif.exif);
    try {
        if (patched) write_all(r.write_path, patched->data(), patched->size());
        else write_all(r.write_path, data, len);
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
    vips_area_unref(VIPS_AREA(blob));

    // The tags that libvips did not carry come from the original through ExifTool.
    // A photo whose tags could not follow (no date, no place left) is told apart from a whole one.
    bool tags_lost = false;
    std::error_code ec;
    if ((r.is_heic || photo.tiff) && std::filesystem::exists(EXIFTOOL_PATH(), ec)) {
        tags_lost = !transfer_metadata(r.input_path, r.write_path, r.ext, r.times.atime, r.times.mtime, true);
        drop_turned_thumbnail(r.write_path,
                              [&] { return r.is_heic ? exif_orientation(r.input_path) : photo.orientation; });
    }

    std::string err;
    if (!platform::set_file_times(r.write_path, r.times.atime, r.times.mtime, &err)) throw std::runtime_error(err);
    ConversionOutcome done = ConversionOutcome::done(TaskStatus::ResizedConverted);
    if (tags_lost) done.meta_status = MetaStatus::Failed;
    return done;
}

}  // namespace

ConversionOutcome convert_photo(const ConversionRequest& request) {
    try {
        return run(request);
    } catch (const vips::VError&) {
        return ConversionOutcome::failed("the image library failed on it");
    } catch (const std::exception& e) {
        return ConversionOutcome::failed(e.what());
    } catch (...) {
        return ConversionOutcome::failed("unknown error");
    }
}

}  // namespace zelvo
