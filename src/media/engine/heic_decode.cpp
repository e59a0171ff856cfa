#include "media/engine/heic_decode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/image_library.h"
#include "media/engine/photo_pixels.h"
#include "media/engine/tool_args.h"
#include "media/engine/tool_limits.h"
#include "media/metadata/heif_metadata.h"
#include "platform/process.h"

namespace zelvo {

namespace {

using vips::VImage;

// Leaves only pixels: nothing of the decoder's metadata reaches the JPEG.
VImage pixels_only(const VImage& img) {
    VImage out = img.copy_memory();
    out = out.copy();
    gchar** fields = vips_image_get_fields(out.get_image());
    for (gchar** f = fields; f && *f; ++f) {
        std::string name = *f;
        if (name == "exif-data" || name == "xmp-data" || name == "icc-profile-data" || name == "orientation" ||
            name.rfind("exif-", 0) == 0 || name.rfind("heif-", 0) == 0)
            out.remove(name.c_str());
    }
    g_strfreev(fields);
    return out;
}

// FFmpegs that failed outright on a HEIC photo that libheif then decoded: such a build reads no
// HEIF, and trying it costs a start and a failed parse on every photo after.
std::mutex ffmpeg_verdict_mutex;
std::set<std::string> ffmpegs_without_heif;

bool ffmpeg_known_not_to_decode(const std::string& ffmpeg_exe) {
    std::lock_guard<std::mutex> lock(ffmpeg_verdict_mutex);
    return ffmpegs_without_heif.count(ffmpeg_exe) > 0;
}

void note_ffmpeg_does_not_decode(const std::string& ffmpeg_exe) {
    std::lock_guard<std::mutex> lock(ffmpeg_verdict_mutex);
    ffmpegs_without_heif.insert(ffmpeg_exe);
}

// The most a BMP of the declared size takes: four bytes a pixel (rows padded, or an alpha
// channel) and its headers. FFmpeg's answer is read no further.
std::size_t bmp_bytes_for(const std::pair<int, int>& declared) {
    return static_cast<std::size_t>(declared.first) * static_cast<std::size_t>(declared.second) * 4 + 4096;
}

// The picture FFmpeg decodes, into `picture` when it has the declared size; otherwise why not.
// `outright` tells whether FFmpeg itself failed (did not start or exited with an error).
std::string from_ffmpeg(const std::string& input_path, const std::string& ffmpeg_exe,
                        const std::pair<int, int>& declared, std::chrono::milliseconds time_limit,
                        std::optional<VImage>& picture, bool& outright) {
    outright = false;
    // One frame only: a file that FFmpeg reads as a sequence or a video would give every frame.
    // Its memory too is held to what a picture of the declared size takes: FFmpeg may find a
    // larger frame in the file than the one declared, and decode it whole before it writes a byte.
    auto r = platform::run_process(ffmpeg_exe,
                                   {"-y", "-i", tool_path_arg(input_path), "-frames:v", "1", "-f", "image2pipe",
                                    "-vcodec", "bmp", "-"},
                                   {.timeout = time_limit,
                                    .max_output = bmp_bytes_for(declared),
                                    .memory_limit = picture_decode_memory_limit(declared.first, declared.second)});
    if (r.output_capped) return "its picture is larger than the file declares";
    if (r.timed_out) return "it did not finish within " + std::to_string(time_limit.count() / 1000) + " s";
    // Says nothing of whether this FFmpeg reads HEIF at all.
    if (r.out_of_memory())
        return "it needs more than the " + platform::memory_text(r.memory_limit) +
               " of memory a picture of the declared size may take";
    outright = !r.started || !r.ok();
    if (!r.started) return r.error;
    if (!r.ok()) {
        std::string failure = r.exited() ? "exit code " + std::to_string(r.exit_code) : r.error;
        if (std::string line = platform::last_output_line(r.err); !line.empty()) failure += " (" + line + ")";
        return failure;
    }
    try {
        VImage bmp = VImage::new_from_buffer(r.out.data(), r.out.size(), "").copy_memory();
        if (bmp.width() == declared.first && bmp.height() == declared.second) {
            picture = pixels_only(bmp);
            return {};
        }
        return "its picture is " + std::to_string(bmp.width()) + "x" + std::to_string(bmp.height()) +
               ", the file declares " + std::to_string(declared.first) + "x" + std::to_string(declared.second);
    } catch (const std::exception&) {
        return "its picture cannot be read";
    }
}

// What libheif itself reads of the file: the primary image's size, or libheif's own words for
// why not (the image library's error text is shared by every job of the process).
struct HeifHeader {
    std::optional<std::pair<int, int>> size;
    std::string refusal;
};

HeifHeader read_heif_header(const std::string& path) {
    HeifHeader h;
    heif_context* ctx = heif_context_alloc();
    if (!ctx) {
        h.refusal = "it cannot be started";
        return h;
    }
    auto refused = [&](const heif_error& e) {
        h.refusal = e.message && *e.message ? e.message : "error " + std::to_string(e.code);
        while (!h.refusal.empty() && (h.refusal.back() == '\n' || h.refusal.back() == ' ')) h.refusal.pop_back();
    };
    heif_error e = heif_context_read_from_file(ctx, path.c_str(), nullptr);
    heif_image_handle* handle = nullptr;
    if (e.code == heif_error_Ok) e = heif_context_get_primary_image_handle(ctx, &handle);
    if (e.code != heif_error_Ok) {
        refused(e);
    } else {
        h.size = std::make_pair(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        heif_image_handle_release(handle);
    }
    heif_context_free(ctx);
    return h;
}

// The bytes are what decides: a file whose loader is not the HEIF one is no HEIF photo, whatever
// its name says, and FFmpeg is not left to guess what it holds. None for a HEIF file or one the
// image library does not recognise at all (libheif then says what is wrong with it).
std::optional<std::string> not_heif(const std::string& path) {
    const char* loader = vips_foreign_find_load(path.c_str());
    if (!loader) return std::nullopt;
    // The loader's class name; its nickname ("pngload") says which format it reads.
    const char* nickname = vips_nickname_find(g_type_from_name(loader));
    std::string name = nickname ? nickname : "";
    if (name == "heifload") return std::nullopt;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "load") == 0) name.resize(name.size() - 4);
    if (name.empty() || name == "magick") return std::string("its bytes are no HEIF photo");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "its bytes are a " + name + " picture, not a HEIF photo";
}

}  // namespace

VImage decode_heic(const std::string& input_path, const std::string& ffmpeg_exe,
                   std::chrono::milliseconds ffmpeg_time_limit) {
    ensure_image_library();

    if (auto why = not_heif(input_path)) throw std::runtime_error(*why);
    if (auto why = heif_metadata_over_limit(input_path)) throw std::runtime_error(*why);

    std::optional<std::pair<int, int>> declared;
    std::string libheif_refusal;
    try {
        VImage header = VImage::new_from_file(input_path.c_str());
        declared = std::make_pair(header.width(), header.height());
    } catch (const std::exception&) {
        // The image library keeps libheif's reason to itself: libheif is asked again directly.
        HeifHeader h = read_heif_header(input_path);
        declared = h.size;
        libheif_refusal = h.refusal;
    }

    if (declared)
        if (auto why = over_pixel_limit(declared->first, declared->second)) throw std::runtime_error(*why);

    // FFmpeg's picture is taken only when it has the declared size, so without one FFmpeg is not
    // asked: nothing would have measured the picture it decodes.
    std::optional<VImage> picture;
    bool ffmpeg_failed_outright = false;
    std::string ffmpeg_failure;
    if (!declared)
        ffmpeg_failure = "not asked: libheif reads no size from it";
    else if (ffmpeg_known_not_to_decode(ffmpeg_exe))
        ffmpeg_failure = "it decoded no HEIC photo before";
    else
        ffmpeg_failure =
            from_ffmpeg(input_path, ffmpeg_exe, *declared, ffmpeg_time_limit, picture, ffmpeg_failed_outright);
    if (picture) return *picture;

    try {
        // Read once, top to bottom, into our own copy: with random access the loader would first
        // fill a whole picture of its own, and the photo would be held three times over.
        VImage img = VImage::new_from_file(
            input_path.c_str(),
            VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL));
        VImage pixels = pixels_only(img);
        if (ffmpeg_failed_outright) note_ffmpeg_does_not_decode(ffmpeg_exe);
        return pixels;
    } catch (const std::exception&) {
        // Not libvips' text: its error buffer is shared by every job of the process.
        if (libheif_refusal.empty())
            libheif_refusal = "it is no HEIF photo libheif reads, or its data is damaged";
        throw std::runtime_error("FFmpeg cannot decode it (" + ffmpeg_failure + "), nor can libheif (" +
                                 libheif_refusal + ")");
    }
}

}  // namespace zelvo
