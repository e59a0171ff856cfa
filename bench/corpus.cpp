/*
 * Draws the benchmarks' images with libvips, has FFmpeg make clips from its test sources and lets
 * ExifTool write the dates. Each builder works out its file names first and then looks for a
 * marker named done: if it is there, nothing is made; if not, the folder is wiped and filled, and
 * the marker is written last. A build that stopped halfway is therefore started afresh by the next
 * call. The "-v1" in the folder names belongs to this scheme, because a changed recipe needs a new
 * suffix or the old files stay in use. make_run_gallery copies photos that make_corpus has
 * written, so make_corpus comes first.
 */
#include "corpus.h"

#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/constants.h"
#include "platform/process.h"

namespace zelvo::bench {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Turns a failed tool into an exception, which leaves the calling builder before it can write its
// done marker.
void run_or_throw(const std::string& program, const std::vector<std::string>& args) {
    auto r = platform::run_process(program, args);
    if (!r.ok()) throw std::runtime_error(program + " failed: " + r.error + r.err);
}

// A scene with the statistics of a photograph: brightness detail at every scale from a fractal
// surface, slower colour, thin edges, the softness of a phone lens and a little sensor noise.
VImage scene(int w, int h, int seed) {
    // A fractal dimension of 2.8, near the upper end of 3, gives rough detail; the colour below
    // uses a smoother 2.5.
    VImage lum = VImage::fractsurf(w, h, 2.8);
    // Scales the surface to a standard deviation of 40 grey levels: a measured deviation of 10
    // gives a factor of 4.
    lum = lum.linear(40.0 / lum.deviate(), 0);
    // Integer division, so w and h must be at least 16. For 2016 x 1512 this gives 126 x 94.
    const int sw = w / 16, sh = h / 16;
    // Three separate surfaces become the three bands, so red, green and blue vary independently.
    VImage colour = VImage::fractsurf(sw, sh, 2.5).bandjoin(VImage::fractsurf(sw, sh, 2.5)).bandjoin(VImage::fractsurf(sw, sh, 2.5));
    // The offset is 120 to 135 depending on the seed. The two scales differ where the division
    // above dropped a remainder (1512 / 94 is about 16.09), and embed then forces exactly w x h,
    // repeating edge pixels if the resize came out short.
    colour = colour.linear(25.0 / colour.deviate(), 120 + 5 * (seed % 4))
                 .resize(static_cast<double>(w) / sw, VImage::option()->set("vscale", static_cast<double>(h) / sh))
                 .embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    // Band 0 of this image holds each pixel's x, band 1 its y.
    VImage xy = VImage::xyz(w, h);
    // Lines two pixels wide, every 151 columns and every 211 rows, moved by the seed: with seed 1
    // the first vertical one covers x = 138 and 139.
    VImage lines = (((xy[0] + seed * 13) % 151) < 2) | (((xy[1] + seed * 7) % 211) < 2);
    // A libvips comparison yields 0 or 255, so dividing by 255 gives a mask of 0 or 1. Where it is
    // 1 the scene is replaced by 235, elsewhere the sum of colour and brightness stays. The single
    // brightness band is added to all three colour bands.
    VImage s = (colour + lum) * (1 - lines.cast(VIPS_FORMAT_DOUBLE) / 255.0) + lines.cast(VIPS_FORMAT_DOUBLE) / 255.0 * 235;
    // libvips only describes the work until pixels are asked for; copy_memory computes them once,
    // so that the photos made from this scene do not each repeat it.
    return s.gaussblur(0.8).copy_memory();
}

// Two-second clips with sound; the last is 1080p and gets re-encoded, the others are small enough
// to be copied. Every other one carries a creation time.
void make_clips(const fs::path& dir, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        const bool big = i + 1 == names.size();
        // Both lavfi sources are endless; "-t 2" is what ends the clip.
        std::vector<std::string> a = {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                      std::string("testsrc2=size=") + (big ? "1920x1080" : "640x360") + ":rate=30",
                                      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2",
                                      "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
        // With five names the clips at 0, 2 and 4 get the time, so the large last one has it too.
        if (i % 2 == 0) a.insert(a.end(), {"-metadata", "creation_time=2023-06-01T12:00:00Z"});
        // FFmpeg applies the options before an output to it, so the path goes last; its extension
        // selects MP4 or MOV. There is no "-y", so the file must not exist yet.
        a.push_back((dir / names[i]).string());
        run_or_throw(FFMPEG_PATH(), a);
    }
}

}  // namespace

// The name lists are filled on every call, whether or not the files have to be made. Photos and
// videos have separate folders and markers, so one set can be rebuilt while the other is kept.
Corpus make_corpus(const std::string& root, int photos, int width, int height, int videos) {
    Corpus c;
    // Count and size are part of the name, as in "photos-24-4032x3024-v1", so corpora of different
    // shapes lie side by side.
    c.photo_dir = (fs::path(root) / ("photos-" + std::to_string(photos) + "-" + std::to_string(width) + "x" +
                                     std::to_string(height) + "-v1"))
                      .string();
    c.video_dir = (fs::path(root) / ("videos-" + std::to_string(videos) + "-v1")).string();
    for (int i = 0; i < photos; ++i) c.photos.push_back("IMG_" + std::to_string(1000 + i) + ".jpg");
    for (int i = 0; i < videos; ++i) c.videos.push_back("VID_" + std::to_string(2000 + i) + ".mp4");

    if (!fs::exists(fs::path(c.photo_dir) / "done")) {
        fs::remove_all(c.photo_dir);
        fs::create_directories(c.photo_dir);
        // A few full-resolution scenes, each seen in several ways (mirrored, shifted, with its own
        // noise), so that no two photos are the same without a fractal per photo.
        const int scenes = 4;
        std::vector<VImage> base;
        for (int s = 0; s < scenes; ++s) base.push_back(scene(width, height, s));
        std::vector<std::string> paths;
        for (int i = 0; i < photos; ++i) {
            // The remainder picks the scene and the quotient the view: photo 6 is scene 2 in view
            // 1, mirrored and shifted by 397 x 211.
            VImage img = base[i % scenes];
            const int view = i / scenes;
            // Bit 0 of the view mirrors left to right, bit 1 top to bottom. View 4 is unflipped
            // like view 0, but its shift of 1588 x 844 sets it apart.
            if (view & 1) img = img.fliphor();
            if (view & 2) img = img.flipver();
            // wrap rolls the picture round, so what leaves on one side returns on the other and
            // the size stays the same.
            img = img.wrap(VImage::option()->set("x", view * 397)->set("y", view * 211));
            img = img + VImage::gaussnoise(width, height, VImage::option()->set("sigma", 2.0)->set("mean", 0.0));
            // The noise made the pixels floating point; the cast clips them to 0..255 for JPEG.
            // The sRGB tag marks the three bands as colour.
            img = img.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
            const std::string path = (fs::path(c.photo_dir) / c.photos[i]).string();
            // "p3" names a profile built into libvips. It is embedded as a tag and does not change
            // the pixel values.
            img.jpegsave(path.c_str(), VImage::option()->set("Q", 92)->set("profile", "p3"));
            paths.push_back(path);
        }
        // EXIF and XMP as a phone writes them; every fourth photo held upright.
        std::vector<std::string> args = {"-q", "-overwrite_original", "-Make=Zelvo Bench", "-Model=Phone 12",
                                         "-DateTimeOriginal=2023:06:01 12:00:00", "-CreateDate=2023:06:01 12:00:00",
                                         "-ModifyDate=2023:06:01 12:00:00", "-ExposureTime=1/120", "-FNumber=1.8",
                                         "-ISO=100", "-FocalLength=4.2", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
                                         "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-XMP-dc:Title=Bench photo",
                                         "-XMP-xmp:Rating=3"};
        // All photos go to one ExifTool process, which saves starting it once per file.
        args.insert(args.end(), paths.begin(), paths.end());
        run_or_throw(EXIFTOOL_PATH(), args);
        // "-n" makes ExifTool take 6 as the stored number instead of a description in words. EXIF
        // and XMP get the same value so that they agree.
        std::vector<std::string> upright = {"-q", "-overwrite_original", "-Orientation=6", "-n", "-XMP-tiff:Orientation=6"};
        for (size_t i = 0; i < paths.size(); i += 4) upright.push_back(paths[i]);
        run_or_throw(EXIFTOOL_PATH(), upright);
        std::ofstream(fs::path(c.photo_dir) / "done") << "ok\n";
    }

    if (!fs::exists(fs::path(c.video_dir) / "done")) {
        fs::remove_all(c.video_dir);
        fs::create_directories(c.video_dir);
        for (int i = 0; i < videos; ++i) {
            // The picture is the same in every clip; the tone differs, 300 Hz for the first and
            // 100 Hz more for each next one. At 12 Mbit/s the encoder aims at about 3 MB for two
            // seconds.
            run_or_throw(FFMPEG_PATH(), {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                         "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                                         "sine=frequency=" + std::to_string(300 + 100 * i) + ":sample_rate=48000", "-t",
                                         "2", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M", "-pix_fmt",
                                         "yuv420p", "-c:a", "aac", "-metadata", "creation_time=2023-06-01T12:00:00Z",
                                         (fs::path(c.video_dir) / c.videos[i]).string()});
        }
        std::ofstream(fs::path(c.video_dir) / "done") << "ok\n";
    }
    return c;
}

// Appends 35 names to `files` without clearing it, in the order dated, undated, HEIC, videos,
// other. This happens before the marker is checked, so a gallery found on disk gives the same list
// as a new one.
std::string make_gallery(const std::string& root, std::vector<std::string>& files) {
    const fs::path dir = fs::path(root) / "gallery-v1";
    constexpr int W = 2016, H = 1512;
    std::vector<std::string> dated, undated, heic, heic_dated, videos, other;
    for (int i = 0; i < 16; ++i) dated.push_back("IMG_" + std::to_string(3000 + i) + ".jpg");
    for (int i = 0; i < 8; ++i) undated.push_back("Screenshot " + std::to_string(i) + ".jpg");
    for (int i = 0; i < 4; ++i) heic.push_back("IMG_" + std::to_string(4000 + i) + ".heic");
    heic_dated = {heic[0], heic[1]};
    videos = {"VID_5000.mp4", "VID_5001.mp4", "VID_5002.mov", "VID_5003.mp4", "VID_5004.mp4"};
    other = {"notes.txt", "ticket.pdf"};
    for (const auto* group : {&dated, &undated, &heic, &videos, &other})
        files.insert(files.end(), group->begin(), group->end());
    if (fs::exists(dir / "done")) return dir.string();

    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<VImage> base;
    for (int s = 0; s < 4; ++s) base.push_back(scene(W, H, s).cast(VIPS_FORMAT_UCHAR).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    std::vector<std::string> to_date;
    int k = 0;
    // The groups are walked by address, so that the body can tell by comparing pointers which one
    // it is in.
    for (const auto* group : {&dated, &undated, &heic}) {
        for (const auto& name : *group) {
            // k runs on across the three groups, which gives each picture its own shift: number 5
            // is scene 1 moved by 485 x 305.
            VImage img = base[k % 4].wrap(VImage::option()->set("x", k * 97)->set("y", k * 61));
            const std::string path = (dir / name).string();
            if (group == &heic)
                img.heifsave(path.c_str(), VImage::option()->set("Q", 50)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
            else
                img.jpegsave(path.c_str(), VImage::option()->set("Q", 92)->set("strip", true));
            if (group == &dated) to_date.push_back(path);
            ++k;
        }
    }
    // With these two, ExifTool dates 18 files; the other HEIC photos and the screenshots must stay
    // out of the list.
    for (const auto& name : heic_dated) to_date.push_back((dir / name).string());
    std::vector<std::string> args = {"-q", "-overwrite_original", "-Make=Zelvo Bench", "-Model=Phone 12",
                                     "-DateTimeOriginal=2023:06:01 12:00:00", "-CreateDate=2023:06:01 12:00:00",
                                     "-ModifyDate=2023:06:01 12:00:00", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
                                     "-GPSLongitude=2.2945", "-GPSLongitudeRef=E"};
    args.insert(args.end(), to_date.begin(), to_date.end());
    run_or_throw(EXIFTOOL_PATH(), args);

    make_clips(dir, videos);
    std::ofstream(dir / "notes.txt") << "shopping list\n";
    std::ofstream(dir / "ticket.pdf") << "%PDF-1.4\n%%EOF\n";
    std::ofstream(dir / "done") << "ok\n";
    return dir.string();
}

// Returns the "Internal storage" folder and keeps the marker one level above it, so that a run
// scanning the result does not meet the marker as an input file.
std::string make_run_gallery(const Corpus& c, const std::string& root, RunGalleryCounts& counts) {
    const fs::path dir = fs::path(root) / "run-gallery-v1", phone = dir / "Internal storage";
    const fs::path camera = phone / "DCIM" / "Camera", apple = phone / "DCIM" / "100APPLE";
    const fs::path shots = phone / "Pictures" / "Screenshots", download = phone / "Download";
    constexpr int DATED = 16, HEIC = 8, HEIC_DATED = 4, SCREENSHOTS = 8;
    const std::vector<std::string> videos = {"VID_5000.mp4", "VID_5001.mp4", "VID_5002.mov", "VID_5003.mp4",
                                             "VID_5004.mp4"};
    const std::vector<std::string> other = {"notes.txt", "ticket.pdf", "boarding pass.pkpass"};
    // Set before the marker is checked, so the caller gets counts either way. The values follow
    // the member order of RunGalleryCounts; with 16 or more corpus photos they add up to 40.
    counts = {std::min<int>(DATED, static_cast<int>(c.photos.size())), SCREENSHOTS, HEIC, static_cast<int>(videos.size()),
              static_cast<int>(other.size())};
    if (fs::exists(dir / "done")) return phone.string();

    fs::remove_all(dir);
    for (const auto& d : {camera, apple, shots, download}) fs::create_directories(d);
    for (int i = 0; i < counts.dated_jpeg; ++i) fs::copy_file(fs::path(c.photo_dir) / c.photos[i], camera / c.photos[i]);
    make_clips(camera, videos);

    // Full-size HEIC photos as a phone stores them; half of them carry EXIF dates.
    std::vector<std::string> to_date;
    for (int i = 0; i < HEIC; ++i) {
        const std::string path = (apple / ("IMG_" + std::to_string(6000 + i) + ".HEIC")).string();
        // Starts again at the first photo when the corpus has fewer than eight, and needs at least
        // one. autorotate turns the pixels of photos held upright, so those come out as 3024 x
        // 4032 from a 4032 x 3024 corpus.
        VImage img = VImage::new_from_file((fs::path(c.photo_dir) / c.photos[i % c.photos.size()]).c_str(),
                                           VImage::option()->set("autorotate", true));
        // "strip" drops the EXIF data inherited from the JPEG; without it the undated half would
        // still carry the corpus date.
        img.heifsave(path.c_str(), VImage::option()->set("Q", 50)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)
                                       ->set("strip", true));
        if (i < HEIC_DATED) to_date.push_back(path);
    }
    std::vector<std::string> args = {"-q", "-overwrite_original", "-Make=Zelvo Bench", "-Model=Phone 12",
                                     "-DateTimeOriginal=2023:06:01 12:00:00", "-CreateDate=2023:06:01 12:00:00",
                                     "-ModifyDate=2023:06:01 12:00:00"};
    args.insert(args.end(), to_date.begin(), to_date.end());
    run_or_throw(EXIFTOOL_PATH(), args);

    // Screenshots: portrait, no metadata at all.
    for (int i = 0; i < SCREENSHOTS; ++i) {
        VImage img = scene(1080, 2340, i).cast(VIPS_FORMAT_UCHAR).copy(
            VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        img.jpegsave((shots / ("Screenshot " + std::to_string(i) + ".jpg")).c_str(),
                     VImage::option()->set("Q", 90)->set("strip", true));
    }
    std::ofstream(download / other[0]) << "shopping list\n";
    std::ofstream(download / other[1]) << "%PDF-1.4\n%%EOF\n";
    std::ofstream(download / other[2]) << std::string(20000, 'p');
    std::ofstream(dir / "done") << "ok\n";
    return phone.string();
}

}  // namespace zelvo::bench
