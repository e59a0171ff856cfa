#include "media/engine/heic_decode.h"

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "media/engine/image_library.h"
#include "media/engine/tool_args.h"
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

}  // namespace

VImage decode_heic(const std::string& input_path, const std::string& ffmpeg_exe) {
    ensure_image_library();

    std::optional<std::pair<int, int>> declared;
    try {
        VImage header = VImage::new_from_file(input_path.c_str());
        declared = std::make_pair(header.width(), header.height());
    } catch (const std::exception&) {
    }

    std::string ffmpeg_failure;
    const bool skip_ffmpeg = ffmpeg_known_not_to_decode(ffmpeg_exe);
    platform::ProcessResult r;
    if (skip_ffmpeg)
        ffmpeg_failure = "it decoded no HEIC photo before";
    else
        r = platform::run_process(
            ffmpeg_exe, {"-y", "-i", tool_path_arg(input_path), "-f", "image2pipe", "-vcodec", "bmp", "-"});
    if (skip_ffmpeg) {
    } else if (!r.started) {
        ffmpeg_failure = r.error;
    } else if (!r.ok()) {
        ffmpeg_failure = "exit code " + std::to_string(r.exit_code);
        if (std::string line = platform::last_output_line(r.err); !line.empty()) ffmpeg_failure += " (" + line + ")";
    } else {
        try {
            VImage bmp = VImage::new_from_buffer(r.out.data(), r.out.size(), "").copy_memory();
            if (declared && bmp.width() == declared->first && bmp.height() == declared->second)
                return pixels_only(bmp);
            ffmpeg_failure = "its picture is " + std::to_string(bmp.width()) + "x" + std::to_string(bmp.height()) +
                             (declared ? ", the file declares " + std::to_string(declared->first) + "x" +
                                             std::to_string(declared->second)
                                       : ", the file declares no size");
        } catch (const std::exception&) {
            ffmpeg_failure = "its picture cannot be read";
        }
    }

    try {
        // Read once, top to bottom, into our own copy: with random access the loader would first
        // fill a whole picture of its own, and the photo would be held three times over.
        VImage img = VImage::new_from_file(
            input_path.c_str(),
            VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL));
        VImage pixels = pixels_only(img);
        if (!skip_ffmpeg && (!r.started || !r.ok())) note_ffmpeg_does_not_decode(ffmpeg_exe);
        return pixels;
    } catch (const std::exception&) {
        // Not libvips' text: its error buffer is shared by every job of the process.
        throw std::runtime_error("FFmpeg cannot decode it (" + ffmpeg_failure +
                                 "), nor can libheif (it is no HEIF photo libheif reads, or its data is damaged)");
    }
}

}  // namespace zelvo
