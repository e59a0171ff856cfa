#include "media/metadata/capture_date.h"

#include <vips/vips.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "base/constants.h"
#include "base/image_library.h"
#include "media/metadata/date_parsing.h"
#include "media/metadata/exif_block.h"
#include "media/metadata/exiftool.h"
#include "media/metadata/jpeg_structure.h"
#include "media/metadata/path_extension.h"
#include "media/metadata/picture_metadata.h"

namespace zelvo {

namespace {

// The raw EXIF block of an image, read from its header only; none when the file cannot be opened
// as an image or carries no EXIF. The file is opened directly by name, so brackets or other
// characters in it are never read as load options.
std::optional<std::string> read_exif_block(const std::string& path) {
    if (!image_library_ready()) return std::nullopt;
    std::optional<std::string> block;
    VipsSource* source = vips_source_new_from_file(path.c_str());
    if (source) {
        VipsImage* image = vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (image) {
            const void* data = nullptr;
            size_t len = 0;
            if (vips_image_get_typeof(image, VIPS_META_EXIF_NAME) &&
                vips_image_get_blob(image, VIPS_META_EXIF_NAME, &data, &len) == 0 && data)
                block.emplace(static_cast<const char*>(data), len);
            g_object_unref(image);
        }
        g_object_unref(source);
    }
    vips_error_clear();
    return block;
}

std::string strip(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

bool block_has_date(std::string_view block) {
    for (unsigned tag : EXIF_DATE_TAGS)
        for (const std::string& v : exif_tag_texts(block, tag))
            if (is_capture_date(strip(v))) return true;
    return false;
}

// True when the photo's own EXIF carries a capture date in one of EXIF_DATE_TAGS.
bool exif_has_date(const std::string& path) {
    auto block = read_exif_block(path);
    return block && block_has_date(*block);
}

// What a JPEG's own bytes tell without the image library or ExifTool: a usable EXIF date, or no
// metadata segment at all (then ExifTool could find no date either). None when they do not tell.
enum class JpegDate { Dated, Bare };
std::optional<JpegDate> jpeg_date(const std::string& path) {
    auto bytes = read_jpeg_file(path);
    auto layout = bytes ? jpeg_layout(*bytes) : std::nullopt;
    // With several EXIF segments, which one the image library reads is its own affair.
    if (!layout || layout->exif_segments > 1) return std::nullopt;
    if (layout->exif_segments == 1 && block_has_date(layout->exif)) return JpegDate::Dated;
    if (layout->bare()) return JpegDate::Bare;
    return std::nullopt;
}

}  // namespace

bool check_file_metadata(const std::string& filepath) { return check_capture_date(filepath).missing; }

CaptureDateCheck check_capture_date(const std::string& filepath) {
    const CaptureDateCheck dated{false, std::nullopt}, undated{true, std::nullopt};
    std::string ext = path_extension(filepath);
    // Neither the image library nor ExifTool reads such tags, nor is a date written among them.
    if (has_ext(IMAGE_EXTS, ext))
        if (auto why = picture_metadata_over_limit(filepath)) return {false, why};
    std::optional<JpegDate> jpeg;
    if (has_ext(FAST_IMAGE_EXTS, ext)) {
        jpeg = jpeg_date(filepath);
        if (jpeg == JpegDate::Dated || (!jpeg && exif_has_date(filepath))) return dated;
    }

    std::error_code ec;
    if (!std::filesystem::exists(EXIFTOOL_PATH(), ec)) return dated;
    if (jpeg == JpegDate::Bare) return undated;

    std::vector<std::string> cmd = {EXIFTOOL_PATH(), "-s3", "-f"};
    if (ext == ".webm") {
        // The Matroska DateUTC element, as this ExifTool names it.
        cmd.push_back("-Matroska:DateTimeOriginal");
    } else if (has_ext(current_exts()->VIDEO_EXTS, ext)) {
        cmd.insert(cmd.end(), {"-QuickTime:CreateDate", "-QuickTime:MediaCreateDate", "-CreationDate", "-DateTimeOriginal"});
    } else {
        cmd.insert(cmd.end(), {"-DateTimeOriginal", "-CreateDate", "-ExifIFD:CreateDate", "-Composite:CreateDate", "-ModifyDate"});
    }

    ExifToolRun run = run_exiftool_safe(cmd, filepath);
    if (auto why = run.tags_too_large()) return {false, why};
    if (!run.ran() || run.exit_code != 0) return undated;
    std::istringstream lines(strip(run.out));
    for (std::string line; std::getline(lines, line);) {
        line = strip(line);
        if (is_capture_date(line)) return dated;
    }
    return undated;
}

}  // namespace zelvo
