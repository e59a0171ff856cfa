// Small real media files for tests, made by the real tools: photos by libvips (with an EXIF block
// built here when dates are asked for), videos by FFmpeg from its lavfi test source, tags set and
// read back by ExifTool. All tools are started through the program's own runner, never a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::test {

// EXIF values to put into a photo; an empty text leaves the tag out.
struct ExifSpec {
    std::string date_time;            // IFD0 DateTime (306)
    std::string date_time_original;   // Exif sub-IFD DateTimeOriginal (36867)
    std::string date_time_digitized;  // Exif sub-IFD DateTimeDigitized (36868)
    int orientation = 0;              // IFD0 Orientation (274); 0 leaves it out
    bool empty_block = false;         // attach an EXIF block that holds no tag at all
};

// The raw EXIF block ("Exif\0\0" and a little-endian TIFF structure) for `spec`.
std::string make_exif_block(const ExifSpec& spec);

// A width x height colour test image written by libvips in the format of the path's extension
// (".jpg", ".png", ".webp", ".tif", ...; JPEG for a name without one); with the EXIF block of `exif` when it holds anything.
// Throws std::runtime_error on failure so a test stops at its real cause.
void make_image(const std::filesystem::path& path, const ExifSpec& exif = {}, int width = 64, int height = 48);

// Shorthand for a JPEG whose EXIF carries `date` ("YYYY:MM:DD HH:MM:SS") as DateTimeOriginal,
// DateTimeDigitized and DateTime; no EXIF when `date` is empty.
void make_jpeg(const std::filesystem::path& path, const std::string& date = "", int width = 64, int height = 48);

// A picture of `frames` frames or pages (64 x 48), in the format of the path's extension: an
// animated WebP or PNG made by FFmpeg from its lavfi test source, a TIFF of several pages or a
// HEIF file of several images written by libvips from such a WebP. Throws on failure.
void make_frames(const std::filesystem::path& path, int frames);

struct VideoSpec {
    int width = 64;
    int height = 48;
    double seconds = 0.5;
    int rate = 10;
    // Written as the container's creation time ("2021-03-15T10:20:30Z"); empty leaves none.
    std::string creation_time;
    bool with_audio = false;
    // More FFmpeg output options, placed before the output path.
    std::vector<std::string> extra_args;
};

// A tiny video made by FFmpeg from the lavfi test source, in the container of the path's
// extension: VP8 for ".webm", FFmpeg's mpeg4 for ".avi", H.264 otherwise. Throws on failure.
void make_video(const std::filesystem::path& path, const VideoSpec& spec = {});

// An animated PNG made by FFmpeg: `frames` frames of width x height in one colour ("0xC80000"),
// played forever. Identical frames make it small on disk however large its frames are.
void make_animated_png(const std::filesystem::path& path, int width, int height, int frames,
                       const std::string& colour = "black");

// Runs the real ExifTool with `args` followed by `path` (the path goes on the command line as one
// argument). Throws when it cannot start or exits with an error.
void exiftool_write(const std::filesystem::path& path, const std::vector<std::string>& args);

// The value of one tag as ExifTool prints it with "-s3" (an empty text when the file lacks it).
std::string exiftool_read(const std::filesystem::path& path, const std::string& tag);

// The values of several tags in one ExifTool run, in their order; "-" for a tag the file lacks.
std::vector<std::string> exiftool_read_tags(const std::filesystem::path& path, const std::vector<std::string>& tags);

// Every tag ExifTool finds, as "-G1 -s" lines; for diagnostics and broad checks.
std::string exiftool_dump(const std::filesystem::path& path);

}  // namespace zelvo::test
