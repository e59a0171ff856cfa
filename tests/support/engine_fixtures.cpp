/*
 * Makes test inputs from nothing and measures what became of them. Pictures are computed as
 * libvips pipelines, or byte by byte for BMP, and EXIF, ICC and XMP blocks are attached to the
 * finished pixels just before saving. The functions that use libvips call ensure_image_library()
 * first. The tree walkers return sorted results with paths relative to the folder, so two runs can
 * be compared directly.
 */
#include "support/engine_fixtures.h"

#include <sys/stat.h>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/image_library.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo::test {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

void set_blob(VImage& img, const char* name, const std::string& data) {
    vips_image_set_blob_copy(img.get_image(), name, data.data(), data.size());
}

// Gets the profile bytes by saving a tiny JPEG with the "p3" profile that libvips carries and
// reading the ICC block back. The static keeps the result, so this happens once per process.
std::string p3_profile() {
    static const std::string profile = [] {
        VImage px = VImage::black(8, 8, VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR);
        VipsBlob* b = px.jpegsave_buffer(VImage::option()->set("profile", "p3"));
        VImage back = VImage::new_from_buffer(b->area.data, b->area.length, "");
        size_t len = 0;
        const void* p = back.get_blob(VIPS_META_ICC_NAME, &len);
        std::string out(static_cast<const char*>(p), len);
        // Released only here because new_from_buffer reads from this memory without copying it;
        // the profile is already copied into out.
        vips_area_unref(VIPS_AREA(b));
        return out;
    }();
    return profile;
}

}  // namespace

void write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute bits the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void make_photo(const fs::path& path, const PhotoSpec& spec) {
    ensure_image_library();
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const int w = spec.width, h = spec.height;
    // A fractal surface has the falling spectrum of natural scenes (detail at every scale) and
    // carries the brightness; colour varies more slowly, as in photographs. On top come thin
    // anti-aliased lines, as a lens draws edges, and a little sensor noise.
    VImage lum = VImage::fractsurf(w, h, 2.8);
    // Brings the standard deviation to 40 whatever the surface came out as; the lower bound avoids
    // a division by zero on a flat one.
    lum = lum.linear(40.0 / std::max(1e-6, lum.deviate()), 0);
    // Colour is made at a sixteenth of the size, 40 x 30 for a 640 x 480 photo, and never below 8
    // x 8.
    const int sw = std::max(8, w / 16), sh = std::max(8, h / 16);
    VImage colour = VImage::fractsurf(sw, sh, 2.5).bandjoin(VImage::fractsurf(sw, sh, 2.5)).bandjoin(VImage::fractsurf(sw, sh, 2.5));
    // The resize may round to a size slightly off the target, so embed brings it to exactly w x h
    // by repeating the edge pixels.
    colour = colour.linear(25.0 / std::max(1e-6, colour.deviate()), 128)
                 .resize(static_cast<double>(w) / sw, VImage::option()->set("vscale", static_cast<double>(h) / sh))
                 .embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    VImage base = colour + lum;
    VImage xy = VImage::xyz(w * 2, h * 2);
    // The lines are drawn at double size, 3 pixels wide, and halved, which leaves them about 1.5
    // pixels wide with soft edges. A libvips comparison gives 0 or 255, so dividing by 255 turns
    // the result into coverage from 0 to 1.
    VImage lines = (((xy[0] % 75) < 3) | ((xy[1] % 107) < 3)).reduce(2, 2).cast(VIPS_FORMAT_DOUBLE) / 255.0;
    VImage noise = VImage::gaussnoise(w, h, VImage::option()->set("sigma", 2.0)->set("mean", 0.0));
    // Blends by coverage: 0 keeps the scene, 1 gives the line colour 240, and 0.5 over a base of
    // 100 gives 170.
    VImage scene = base * (1 - lines) + lines * 240;
    if (spec.softness > 0) scene = scene.gaussblur(spec.softness);
    // Noise joins after the blur, as a sensor adds it behind the lens, so it stays sharp from
    // pixel to pixel.
    VImage img = (scene + noise)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Renders the pipeline once into memory, so the metadata is set on a finished image and the
    // save does not compute the scene again.
    img = img.copy_memory();

    ExifSpec exif;
    exif.orientation = spec.orientation;
    exif.date_time = exif.date_time_original = exif.date_time_digitized = spec.date;
    if (spec.orientation || !spec.date.empty()) set_blob(img, VIPS_META_EXIF_NAME, make_exif_block(exif));
    if (spec.icc) set_blob(img, VIPS_META_ICC_NAME, p3_profile());
    if (!spec.xmp.empty()) set_blob(img, VIPS_META_XMP_NAME, spec.xmp);

    std::string ext = path.extension().string();
    // Lower case lets ".JPG" take the JPEG branch too. That branch alone uses spec.quality; for
    // other suffixes libvips picks the format and its defaults.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg")
        img.jpegsave(path.c_str(), VImage::option()->set("Q", spec.quality));
    else
        img.write_to_file(path.c_str());
}

void make_heic(const fs::path& path, int width, int height) {
    ensure_image_library();
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    VImage xy = VImage::xyz(width, height);
    // Red rises from left to right and green from top to bottom. Multiplying a band by 0 and
    // adding 90 gives a constant blue band of the right size.
    VImage img = (xy[0] * (255.0 / width)).bandjoin(xy[1] * (255.0 / height)).bandjoin(xy[0] * 0 + 90)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    img.heifsave(path.c_str(), VImage::option()->set("Q", 80));
}

std::string bmp_bytes(int width, int height) {
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const int row = (width * 3 + 3) & ~3;
    const unsigned data_size = static_cast<unsigned>(row * height);
    // 54 is the 14-byte file header plus the 40-byte info header. Starting from zeros leaves the
    // row padding and the fields not set below at 0.
    std::string s(54 + data_size, '\0');
    auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xff);
        s[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, 54 + data_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    // A positive height means the rows are stored bottom up, so y = 0 below is the bottom row of
    // the picture.
    put32(22, static_cast<unsigned>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, data_size);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t p = 54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
            // Pixels are stored blue, green, red. The divisor is at least 1, so an image one pixel
            // wide or high does not divide by zero.
            s[p] = static_cast<char>(x * 255 / std::max(1, width - 1));
            s[p + 1] = static_cast<char>(y * 255 / std::max(1, height - 1));
            s[p + 2] = static_cast<char>(100);
        }
    return s;
}

std::string xmp_packet(int orientation, bool as_element) {
    std::string attrs = "\n    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
    std::string body;
    // An attribute belongs inside the start tag of rdf:Description and an element in its body,
    // hence the two strings. Orientation 0 writes neither.
    if (orientation && !as_element) attrs += "\n    tiff:Orientation=\"" + std::to_string(orientation) + "\"";
    if (orientation && as_element) body += "\n   <tiff:Orientation>" + std::to_string(orientation) + "</tiff:Orientation>";
    body += "\n   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dusk</rdf:li></rdf:Alt></dc:title>";
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"" +
           attrs + ">" + body +
           "\n  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

std::map<std::string, std::string> snapshot_tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // With an error code the walk does not throw on a missing folder; the map is then empty.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), dir).string();
        // Links are tested first, because is_directory() follows them and would record a linked
        // folder as "<dir>".
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "<dir>";
        } else {
            struct stat st {};
            ::stat(it->path().c_str(), &st);
            // Time to the nanosecond and mode are part of the value, so rewriting a file with the
            // same bytes can still show as a change.
            out[rel] = read_file(it->path()) + "|mtime=" + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + "|mode=" + std::to_string(st.st_mode);
        }
    }
    return out;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory()) out.push_back(fs::relative(it->path(), dir).string());
    // Directory iteration has no defined order.
    std::sort(out.begin(), out.end());
    return out;
}

double psnr(const fs::path& a, const fs::path& b) {
    ensure_image_library();
    VImage x = VImage::new_from_file(a.c_str()).cast(VIPS_FORMAT_DOUBLE);
    VImage y = VImage::new_from_file(b.c_str()).cast(VIPS_FORMAT_DOUBLE);
    if (x.width() != y.width() || x.height() != y.height() || x.bands() != y.bands())
        throw std::runtime_error("psnr: images differ in size");
    VImage d = x - y;
    // The mean runs over all pixels and bands. An error of 65.025 gives 65025 / 65.025 = 1000,
    // which is 30 dB.
    double mse = (d * d).avg();
    // Identical images would divide by zero, so they get a fixed high value.
    if (mse <= 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zelvo::test
