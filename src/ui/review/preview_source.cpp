#include "ui/review/preview_source.h"

#include <vips/vips.h>

#include <cstdio>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/image_library.h"
#include "media/engine/tool_limits.h"
#include "media/engine/video_probe.h"
#include "media/metadata/picture_metadata.h"
#include "platform/process.h"

namespace zelvo::ui {

namespace {

// Loaders for formats nobody should meet in a phone's gallery (ImageMagick, raw pixel dumps,
// scientific formats) parse far more than a preview needs; a preview refuses them.
std::optional<std::string> untrusted_loader(const char* nickname) {
    if (!nickname) return std::nullopt;
    const GType type = vips_type_find("VipsOperation", nickname);
    if (!type) return std::nullopt;
    auto* klass = static_cast<VipsOperationClass*>(g_type_class_ref(type));
    const bool untrusted = klass && (klass->flags & VIPS_OPERATION_UNTRUSTED);
    if (klass) g_type_class_unref(klass);
    if (!untrusted) return std::nullopt;
    return "the image loader " + std::string(nickname) + " is not used for previews";
}

vips::VImage in_memory(const vips::VImage& thumb) {
    // In memory, so that the GUI thread only copies pixels.
    return thumb.copy_memory();
}

// Fitted inside width x height with the picture's own shape: a squeezed preview would show a
// scene the user does not recognise.
vips::VOption* fit_options(int height) {
    return vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_BOTH);
}

}  // namespace

PreviewKind preview_kind(const std::string& path) {
    const std::string ext = file_extension(file_name_part(path));
    if (ext.empty()) return PreviewKind::None;
    if (has_ext(IMAGE_EXTS, ext)) return PreviewKind::Photo;
    if (has_ext(current_exts()->VIDEO_EXTS, ext)) return PreviewKind::Video;
    return PreviewKind::None;
}

PreviewPicture photo_preview(const std::string& path, int width, int height) {
    PreviewPicture out;
    try {
        ensure_image_library();
        const char* loader = vips_foreign_find_load(path.c_str());
        if (!loader) {
            vips_error_clear();
            out.error = "cannot open " + std::string(file_name_part(path)) + " as an image";
            return out;
        }
        if (auto why = untrusted_loader(loader)) {
            out.error = *why;
            return out;
        }
        // The loader would read such tags whole.
        if (auto why = picture_metadata_over_limit(path)) {
            out.error = "cannot show " + std::string(file_name_part(path)) + ": " + *why;
            return out;
        }
        // thumbnail turns the picture by its orientation before sizing it.
        out.image = in_memory(vips::VImage::thumbnail(path.c_str(), width, fit_options(height)));
    } catch (const std::exception&) {
        // The image library's own text may belong to another thread's job: say what failed here.
        out.image.reset();
        out.error = "cannot decode " + std::string(file_name_part(path));
    }
    return out;
}

PreviewPicture decode_preview(const std::string& bytes, int width, int height) {
    PreviewPicture out;
    try {
        ensure_image_library();
        if (bytes.empty()) {
            out.error = "no picture data";
            return out;
        }
        const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
        if (!loader) {
            vips_error_clear();
            out.error = "the picture data is not an image";
            return out;
        }
        if (auto why = untrusted_loader(loader)) {
            out.error = *why;
            return out;
        }
        // The blob only borrows the bytes; in_memory() finishes decoding before they go.
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        try {
            out.image = in_memory(vips::VImage::thumbnail_buffer(blob, width, fit_options(height)));
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
    } catch (const std::exception&) {
        out.image.reset();
        out.error = "cannot decode the picture data";
    }
    return out;
}

std::vector<std::string> video_frame_args(const std::string& path, int width, int height) {
    // Scaled by FFmpeg into the preview's box with its shape kept, so that what comes back is as
    // small as the preview whatever the video's size.
    return {"-ss", "00:00:01", "-i", path, "-frames:v", "1", "-vf",
            "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":force_original_aspect_ratio=decrease",
            "-f", "image2", "-"};
}

PreviewPicture video_preview(const std::string& ffmpeg, const std::string& path, int width, int height,
                             std::chrono::milliseconds timeout) {
    // As every other decode of a video: frames over the pixel limit are not decoded at all, and
    // FFmpeg may take what a frame of the probed size takes. A size the probe does not tell (a
    // file it cannot read) is taken for the largest a phone films, and FFmpeg judges the file.
    const VideoMetadata probed = get_video_metadata(path, ffmpeg, timeout);
    const std::int64_t w = probed.width.value_or(0), h = probed.height.value_or(0);
    if (frame_over_pixel_limit(w, h)) return {};
    const bool known = w > 0 && h > 0;
    // A picture of the preview's size, uncompressed, and room for its headers.
    const std::size_t most = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + 65536;
    auto r = platform::run_process(ffmpeg, video_frame_args(path, width, height),
                                   {.timeout = timeout,
                                    .max_output = most,
                                    .memory_limit = known ? picture_decode_memory_limit(w, h)
                                                          : picture_decode_memory_limit(7680, 4320)});
    if (!r.started) return {std::nullopt, r.error.empty() ? "cannot start " + ffmpeg : r.error};
    if (r.output_capped) return {std::nullopt, "FFmpeg wrote more than a preview frame takes and was stopped"};
    if (r.timed_out)
    {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", static_cast<double>(timeout.count()) / 1000.0);
        return {std::nullopt, "FFmpeg did not finish within " + std::string(secs) + " s and was stopped"};
    }
    if (!r.exited() || r.exit_code != 0) return {};
    return decode_preview(r.out, width, height);
}

}  // namespace zelvo::ui
