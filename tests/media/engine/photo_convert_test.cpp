// The photo step, driven through the per-file media task as the run drives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vips/vips8>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "base/constants.h"
#include "media/engine/media_task.h"
#include "engine_run_fixture.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Gives each photo test its own run with "Camera" as the source folder, so results are expected in
// out_sub, listed as "Camera/..." below out. Tests put sources into in, keep reference pictures in
// dir, and call run() to push one file through the whole media task.
class PhotoTest : public test::EngineRunTest {
protected:
    PhotoTest() : EngineRunTest("Camera") {}

    // Processes one file and returns the task's result. img_s limits the shorter side of the
    // upright picture: 800x600 that displays as 600x800 becomes 300x400 at "300". The value is
    // stored in the shared settings before the job is built and stays there for later jobs. The
    // default cancel callback lets the task run to its end.
    MediaResult run(const std::string& filename, const std::string& img_s = "1080",
                    std::function<bool()> cancel = [] { return false; }) {
        settings.img_s = img_s;
        return process_file_task(job(filename, std::move(cancel)));
    }

    static VImage load(const fs::path& p) { return VImage::new_from_file(p.c_str()); }
};

// A .jpg whose shorter side is within the limit keeps its bytes, even with orientation 6: the tag
// travels along in the copy, so a viewer still turns the picture and no re-encode is needed.
TEST_F(PhotoTest, JpegThatNeedsNoWorkIsCopiedUnchanged) {
    test::PhotoSpec spec;
    spec.orientation = 6;
    spec.date = "2021:07:04 15:16:17";
    test::make_photo(in / "IMG_0001.JPG", spec);
    for (const std::string img_s : {"1080", "480", "as original"}) {
        // Clears the previous pass's output, so that the checks below can't be satisfied by a file
        // left from another setting.
        fs::remove_all(out);
        MediaResult r = run("IMG_0001.JPG", img_s);
        EXPECT_EQ(r.status_code, TaskStatus::Copied) << img_s;
        EXPECT_FALSE(r.is_fallback);
        // The extension is lower-cased even for a plain copy: IMG_0001.JPG arrives as
        // IMG_0001.jpg.
        EXPECT_EQ(r.new_ext, ".jpg");
        EXPECT_EQ(r.output_path, (out_sub / "IMG_0001.jpg").string());
        // Every byte of the photo.
        EXPECT_EQ(test::read_file(out_sub / "IMG_0001.jpg"), test::read_file(in / "IMG_0001.JPG"));
        EXPECT_EQ(fs::last_write_time(out_sub / "IMG_0001.jpg"), fs::last_write_time(in / "IMG_0001.JPG"));
        EXPECT_EQ(r.nsz, static_cast<std::int64_t>(fs::file_size(out_sub / "IMG_0001.jpg")));
        EXPECT_FALSE(r.need_manual_check);  // its date is in the copy
        EXPECT_EQ(r.meta_status, std::nullopt);
    }
}

// The stored 800x600 picture displays as 600x800 under orientation 6, so the limit of 300 halves
// it to 300x400. Had the limit been applied to the stored shape without turning it, the result
// would be 400x300.
TEST_F(PhotoTest, TurnedUprightScaledAndMetadataKept) {
    test::PhotoSpec spec;
    spec.width = 800;
    spec.height = 600;
    spec.orientation = 6;
    spec.date = "2021:07:04 15:16:17";
    spec.icc = true;
    // The XMP packet carries a second orientation beside the EXIF one. Both have to go once the
    // pixels are turned, while the rest of the packet must survive, which the title check below
    // shows.
    spec.xmp = test::xmp_packet(6);
    test::make_photo(in / "turned.jpg", spec);
    MediaResult r = run("turned.jpg", "300");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    const fs::path o = out_sub / "turned.jpg";
    VImage img = load(o);
    EXPECT_EQ(img.width(), 300);
    EXPECT_EQ(img.height(), 400);
    EXPECT_EQ(test::exiftool_read(o, "EXIF:Orientation"), "");
    EXPECT_EQ(test::exiftool_read(o, "XMP-tiff:Orientation"), "");
    EXPECT_EQ(test::exiftool_read(o, "XMP-dc:Title"), "Harbour at dusk");
    EXPECT_EQ(test::exiftool_read(o, "ExifIFD:DateTimeOriginal"), "2021:07:04 15:16:17");
    EXPECT_EQ(test::exiftool_read(o, "ICC_Profile:ProfileDescription"), "sP3C");
    EXPECT_EQ(test::exiftool_read(o, "YCbCrSubSampling"), "YCbCr4:2:0 (2 2)");
    EXPECT_EQ(fs::last_write_time(o), fs::last_write_time(in / "turned.jpg"));
    EXPECT_FALSE(r.need_manual_check);

    // The pixels are upright: they match the stored photo turned by a quarter clockwise.
    VImage ref = load(in / "turned.jpg").rot(VIPS_ANGLE_D90).resize(300.0 / 600.0);
    // PNG is lossless, so the comparison measures the loss in the output alone. At 8 bits, 30 dB
    // is a root-mean-square error of about 8 levels out of 255, which leaves room for JPEG loss
    // and a different resize method.
    ref.write_to_file((dir / "ref.png").c_str());
    EXPECT_GT(test::psnr(o, dir / "ref.png"), 30.0);
}

// A photo stored as a camera stores it for each orientation other than 1: the copy's pixels are
// upright and it names no orientation (EXIF or XMP) that would make a viewer turn them again.
TEST_F(PhotoTest, EveryOrientationIsTurnedUprightAndForgotten) {
    test::PhotoSpec spec;
    spec.width = 480;
    spec.height = 360;
    test::make_photo(dir / "upright.png", spec);
    const VImage upright = load(dir / "upright.png");
    // Half of 480x360 is 240x180, the size that the limit of 180 must produce below, so one
    // reference serves all seven orientations.
    upright.resize(0.5).write_to_file((dir / "ref.png").c_str());
    // From the upright picture to the stored one; a viewer undoes this by the orientation.
    const std::map<int, std::function<VImage(const VImage&)>> stored = {
        {2, [](const VImage& i) { return i.fliphor(); }},
        {3, [](const VImage& i) { return i.rot180(); }},
        {4, [](const VImage& i) { return i.flipver(); }},
        {5, [](const VImage& i) { return i.rot90().fliphor(); }},  // mirrored across the main diagonal
        {6, [](const VImage& i) { return i.rot270(); }},
        {7, [](const VImage& i) { return i.rot90().flipver(); }},  // mirrored across the other diagonal
        {8, [](const VImage& i) { return i.rot90(); }},
    };
    for (const auto& [orientation, store] : stored) {
        const std::string name = "o" + std::to_string(orientation) + ".jpg";
        // For orientations 5 to 8 the file itself is 360x480. Quality 95 keeps the loss of this
        // first encode small beside the 30 dB allowed for the final output.
        store(upright).jpegsave((in / name).c_str(), VImage::option()->set("Q", 95));
        const std::string value = std::to_string(orientation);
        // The "#" makes ExifTool take the value as a raw number instead of a printed name such as
        // "Rotate 90 CW". The date is there to show that dropping the orientation leaves other
        // tags in place.
        test::exiftool_write(in / name, {"-IFD0:Orientation#=" + value, "-XMP-tiff:Orientation#=" + value,
                                         "-DateTimeOriginal=2021:07:04 15:16:17"});
        MediaResult r = run(name, "180");
        // Stops here on failure, because load() below would throw on a missing output and hide
        // which status came back.
        ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted) << name;
        const fs::path o = out_sub / name;
        VImage img = load(o);
        EXPECT_EQ(img.width(), 240) << name;
        EXPECT_EQ(img.height(), 180) << name;
        EXPECT_GT(test::psnr(o, dir / "ref.png"), 30.0) << name;
        EXPECT_EQ(test::exiftool_read(o, "EXIF:Orientation"), "") << name;
        EXPECT_EQ(test::exiftool_read(o, "XMP-tiff:Orientation"), "") << name;
        EXPECT_EQ(test::exiftool_read(o, "DateTimeOriginal"), "2021:07:04 15:16:17") << name;
    }
}

// Target sizes are the double-precision product cut down to an integer, not rounded, so a result
// may be one pixel short of the limit.
TEST_F(PhotoTest, ExactSizeIsTruncated) {
    test::PhotoSpec spec;
    spec.width = 716;
    spec.height = 537;
    test::make_photo(in / "odd.png", spec);
    ASSERT_EQ(run("odd.png", "480").status_code, TaskStatus::ResizedConverted);
    VImage img = load(out_sub / "odd.jpg");
    EXPECT_EQ(img.height(), 479);  // 537 * (480 / 537) is just below 480 in double precision
    // In exact arithmetic the width would be 716 * 480 / 537 = 640. The expected value repeats the
    // double-precision expression because truncation makes the last bit matter.
    EXPECT_EQ(img.width(), static_cast<int>(716 * (480.0 / 537)));

    // The counterpart with no loss: 540 / 756 takes 1008x756 to 720x540, so truncation must not
    // cost a pixel on every photo.
    spec.width = 1008;
    spec.height = 756;
    test::make_photo(in / "four_three.jpg", spec);
    ASSERT_EQ(run("four_three.jpg", "540").status_code, TaskStatus::ResizedConverted);
    img = load(out_sub / "four_three.jpg");
    EXPECT_EQ(img.width(), 720);
    EXPECT_EQ(img.height(), 540);
}

TEST_F(PhotoTest, OtherFormatsAreReencodedWhateverTheirSize) {
    test::PhotoSpec spec;
    spec.width = 96;
    spec.height = 64;
    // The ".jpeg" spelling is in this list too: unlike a .jpg, such a file is re-encoded even when
    // no scaling is asked for.
    for (const std::string name : {"a.jpeg", "b.png", "c.webp", "d.tif", "e.tiff", "f.bmp"}) {
        test::make_photo(in / name, spec);
        MediaResult r = run(name, "as original");
        EXPECT_EQ(r.status_code, TaskStatus::ResizedConverted) << name;
        EXPECT_EQ(r.new_ext, ".jpg");
        const fs::path o = out_sub / (fs::path(name).stem().string() + ".jpg");
        VImage img = load(o);
        EXPECT_EQ(img.width(), 96) << name;
        // libvips picks its loader from the file's contents and records the choice here, so this
        // shows that the bytes are JPEG and not just the name.
        EXPECT_EQ(std::string(img.get_string("vips-loader")), "jpegload") << name;
    }
}

TEST_F(PhotoTest, AlphaIsDroppedNotBlended) {
    // Left half fully transparent but stored red, right half opaque blue.
    VImage xy = VImage::xyz(64, 32);
    // The xyz image holds x in band 0 and y in band 1. The comparison gives a mask that is set for
    // x from 0 to 31, the left half.
    VImage left = xy[0] < 32;
    VImage rgb = left.ifthenelse(std::vector<double>{255, 0, 0}, std::vector<double>{0, 0, 255});
    VImage alpha = left.ifthenelse(std::vector<double>{0}, std::vector<double>{255});
    rgb.bandjoin(alpha).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_file((in / "clear.png").c_str());
    ASSERT_EQ(run("clear.png", "as original").status_code, TaskStatus::ResizedConverted);
    VImage img = load(out_sub / "clear.jpg");
    EXPECT_EQ(img.bands(), 3);
    // This point lies in the transparent half. Blending over black would lose the red and fail the
    // first check; blending over white would raise the blue and fail the second. The wide margins
    // allow for JPEG loss.
    auto px = img.getpoint(8, 16);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[2], 60);
}

TEST_F(PhotoTest, GreyWithAlphaBecomesRgb) {
    VImage xy = VImage::xyz(64, 32);
    // Factors are chosen to stay within 8 bits: grey reaches 63 * 3 = 189 and alpha 31 * 8 = 248,
    // so the cast clips nothing.
    VImage grey = (xy[0] * 3).cast(VIPS_FORMAT_UCHAR);
    grey.bandjoin((xy[1] * 8).cast(VIPS_FORMAT_UCHAR))
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .pngsave((in / "mask.png").c_str());
    // Confirms that the input really is grey plus alpha after the trip through PNG; with another
    // band count the test would not exercise this case.
    ASSERT_EQ(load(in / "mask.png").bands(), 2);
    ASSERT_EQ(run("mask.png", "as original").status_code, TaskStatus::ResizedConverted);
    VImage img = load(out_sub / "mask.jpg");
    EXPECT_EQ(img.bands(), 3);
    EXPECT_EQ(img.interpretation(), VIPS_INTERPRETATION_sRGB);
    // The stored grey is 40 * 3 = 120 and the alpha 2 * 8 = 16. Blended over black the value would
    // drop to about 8, far outside the tolerance.
    auto px = img.getpoint(40, 2);  // almost transparent: the stored grey shows
    for (double v : px) EXPECT_NEAR(v, 120, 3);
}

TEST_F(PhotoTest, TiffKeepsItsTagsThroughExifTool) {
    test::PhotoSpec spec;
    spec.width = 160;
    spec.height = 120;
    test::make_photo(in / "scan.tif", spec);
    test::exiftool_write(in / "scan.tif", {"-DateTimeOriginal=2019:08:07 06:05:04", "-Make=PhoneMaker",
                                           "-Model=Model Z", "-Orientation#=6"});
    // Taken after the tags are written, so the comparison at the end covers the task alone: it may
    // not alter, add or remove anything in the source folder.
    const auto before = test::snapshot_tree(in);
    MediaResult r = run("scan.tif", "as original");
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    const fs::path o = out_sub / "scan.jpg";
    // "Horizontal (normal)" is ExifTool's name for orientation 1. Here the source's 6 is replaced
    // by 1, whereas a JPEG source ends with no orientation tag at all; both stop a viewer from
    // turning the pixels again.
    EXPECT_EQ(test::exiftool_read_tags(o, {"DateTimeOriginal", "Make", "Model", "Orientation"}),
              (std::vector<std::string>{"2019:08:07 06:05:04", "PhoneMaker", "Model Z", "Horizontal (normal)"}));
    VImage img = load(o);
    EXPECT_EQ(img.width(), 120);  // turned upright
    EXPECT_EQ(img.height(), 160);
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(fs::last_write_time(o), fs::last_write_time(in / "scan.tif"));
    EXPECT_EQ(test::snapshot_tree(in), before);
}

// An embedded thumbnail shows the picture as it was stored. Once the main picture is turned the
// two would disagree, so the thumbnail is dropped; without a turn it is kept.
TEST_F(PhotoTest, EmbeddedThumbnailGoesWhenThePictureIsTurned) {
    test::make_jpeg(dir / "thumb.jpg", "", 160, 120);
    // With "<=" ExifTool fills the tag from the contents of the named file instead of from the
    // text itself.
    const std::string add_thumb = "-ThumbnailImage<=" + (dir / "thumb.jpg").string();
    test::PhotoSpec spec;
    spec.width = 800;
    spec.height = 600;
    spec.date = "2021:07:04 15:16:17";
    for (int orientation : {0, 6}) {
        spec.orientation = orientation;
        const std::string name = "o" + std::to_string(orientation) + ".jpg";
        test::make_photo(in / name, spec);
        test::exiftool_write(in / name, {add_thumb});
    }
    test::make_heic(in / "o6.heic", 320, 240);
    test::exiftool_write(in / "o6.heic", {"-Orientation#=6", "-DateTimeOriginal=2021:07:04 15:16:17", add_thumb});

    struct Case {
        std::string name, out;
        bool thumbnail;
    };
    // Two sources, o6.jpg and o6.heic, map to the same output name. That is why each pass deletes
    // its output at the end: a leftover o6.jpg would be in the way of the HEIC pass.
    for (const Case& c : {Case{"o0.jpg", "o0.jpg", true}, Case{"o6.jpg", "o6.jpg", false}, Case{"o6.heic", "o6.jpg", false}}) {
        ASSERT_EQ(run(c.name, "120").status_code, TaskStatus::ResizedConverted) << c.name;
        const fs::path o = out_sub / c.out;
        EXPECT_EQ(test::exiftool_read(o, "IFD1:ThumbnailLength").empty(), !c.thumbnail) << c.name;
        EXPECT_EQ(test::exiftool_read(o, "DateTimeOriginal"), "2021:07:04 15:16:17") << c.name;
        // ExifTool reports damaged metadata as a Warning tag, so an empty value shows that taking
        // the thumbnail out left a structure it can still read.
        EXPECT_EQ(test::exiftool_read(o, "Warning"), "") << c.name;
        fs::remove(o);
    }
}

// libvips gathers its error text in one buffer for the whole process, so jobs on several threads
// could pick up each other's messages. Good, cut and non-image files are mixed here, and each
// failure must be logged with the reason that belongs to its own file.
TEST_F(PhotoTest, JobsSideBySideEachReportTheirOwnFailure) {
    test::PhotoSpec spec;
    spec.width = 400;
    spec.height = 300;
    test::make_photo(dir / "good.jpg", spec);
    const std::string good = test::read_file(dir / "good.jpg");
    std::map<std::string, std::string> expected;  // file -> its error text; good photos have none
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        test::write_file(in / ("good" + n + ".jpg"), good);
        // Half of the file keeps the header, so the photo opens and fails only when its pixels are
        // decoded. The text file fails earlier, as no loader recognises it, which gives two
        // distinct reasons to mix up.
        test::write_file(in / ("cut" + n + ".jpg"), good.substr(0, good.size() / 2));
        test::write_file(in / ("text" + n + ".png"), "hello, I am not a picture " + n + "\n");
        expected["cut" + n + ".jpg"] = "its picture data is damaged or incomplete";
        expected["text" + n + ".png"] = "it is not an image format the image library reads";
        for (const char* kind : {"good", "cut", "text"})
            names.push_back(kind + n + (std::string(kind) == "text" ? ".png" : ".jpg"));
    }
    // Set before the threads start, since the jobs share the settings. The log capture likewise
    // has to exist before the first job can fail.
    settings.img_s = "100";
    test::LogCapture capture;
    std::vector<std::thread> workers;
    // Sized up front so that every thread writes to its own slots and no lock or reallocation is
    // involved.
    std::vector<MediaResult> results(names.size());
    for (size_t w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            // Thread w takes every eighth file from w on. As 8 is not a multiple of 3, the kinds
            // alternate within a thread: thread 0 starts with good (0), text (8) and cut (16).
            for (size_t i = w; i < names.size(); i += 8) results[i] = process_file_task(job(names[i]));
        });
    for (auto& t : workers) t.join();

    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(results[i].status_code, expected.count(names[i]) ? TaskStatus::Copied : TaskStatus::ResizedConverted)
            << names[i];
    std::map<std::string, std::string> logged;
    for (const std::string& m : capture.messages()) {
        const std::string head = "Error processing ", tail = ". Attempting fallback copy.";
        ASSERT_EQ(m.rfind(head, 0), 0u) << m;
        // Checked before the next line subtracts the two sizes: for a shorter message the unsigned
        // position would wrap around.
        ASSERT_GE(m.size(), head.size() + tail.size());
        ASSERT_EQ(m.compare(m.size() - tail.size(), tail.size(), tail), 0) << m;
        const size_t colon = m.find(": ", head.size());
        ASSERT_NE(colon, std::string::npos) << m;
        // Takes the message apart at the first ": " after the head. "Error processing cut0.jpg:
        // reason. Attempting fallback copy." gives the key cut0.jpg and the value "reason",
        // without the closing sentence.
        logged[m.substr(head.size(), colon - head.size())] = m.substr(colon + 2, m.size() - tail.size() - colon - 2);
    }
    // Comparing whole maps catches a missing file, a good photo that logged an error, and a reason
    // filed under the wrong name.
    EXPECT_EQ(logged, expected);
}

TEST_F(PhotoTest, PaletteAndSixteenBitImagesAreWritten) {
    VImage xy = VImage::xyz(80, 60);
    // The steps fill most of the 16-bit range without clipping: 79 * 800 = 63200. The
    // interpretation has to be set by hand, or the saver would not know the values as 16-bit grey.
    VImage grey16 = (xy[0] * 800).cast(VIPS_FORMAT_USHORT).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    grey16.pngsave((in / "grey16.png").c_str());
    VImage rgb16 = (xy[0] * 800).bandjoin(xy[1] * 1000).bandjoin(xy[0] * 0 + 30000).cast(VIPS_FORMAT_USHORT)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    rgb16.pngsave((in / "rgb16.png").c_str());
    test::PhotoSpec spec;
    spec.width = 80;
    spec.height = 60;
    test::make_photo(dir / "src.png", spec);
    load(dir / "src.png").pngsave((in / "palette.png").c_str(), VImage::option()->set("palette", true));
    ASSERT_EQ(load(in / "palette.png").bands(), 3);  // a palette without transparency

    for (const std::string name : {"grey16.png", "rgb16.png", "palette.png"}) {
        MediaResult r = run(name, "as original");
        EXPECT_EQ(r.status_code, TaskStatus::ResizedConverted) << name;
        EXPECT_FALSE(r.is_fallback) << name;
    }
    VImage g = load(out_sub / "grey16.jpg");
    EXPECT_EQ(g.bands(), 1);
    // Going to 8 bits divides by 256: 40 * 800 = 32000 becomes 125. Clipping at 255 instead would
    // turn nearly the whole picture white.
    EXPECT_NEAR(g.getpoint(40, 10)[0], 40 * 800 / 256.0, 3);
    EXPECT_EQ(load(out_sub / "rgb16.jpg").bands(), 3);
}

// Print files keep their four ink bands instead of being converted to RGB. The limit of 60 takes
// 120x90 to 80x60.
TEST_F(PhotoTest, CmykStaysCmyk) {
    test::PhotoSpec spec;
    spec.width = 120;
    spec.height = 90;
    test::make_photo(dir / "src.jpg", spec);
    VImage cmyk = load(dir / "src.jpg").icc_export(VImage::option()->set("output_profile", "cmyk"));
    cmyk.jpegsave((in / "print.jpg").c_str());
    ASSERT_EQ(run("print.jpg", "60").status_code, TaskStatus::ResizedConverted);
    VImage img = load(out_sub / "print.jpg");
    EXPECT_EQ(img.interpretation(), VIPS_INTERPRETATION_CMYK);
    EXPECT_EQ(img.width(), 80);
    EXPECT_EQ(img.height(), 60);

    // The same inks at 16 bits keep their values rather than all turning to full ink.
    (cmyk.cast(VIPS_FORMAT_USHORT) * 257)
        .cast(VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
        .tiffsave((in / "print16.tif").c_str());
    ASSERT_EQ(run("print16.tif", "as original").status_code, TaskStatus::ResizedConverted);
    // Each 8-bit ink v was stored as v * 257, so 255 became 65535, and the high byte gives v back.
    // Clipping would turn even v = 1, stored as 257, into full ink. Averages per band are compared
    // because JPEG changes single pixels.
    VImage deep = load(out_sub / "print16.jpg");
    ASSERT_EQ(deep.bands(), 4);
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(deep[b].avg(), cmyk[b].avg(), 3.0) << "band " << b;
}

// Bounds what the photo step may lose on top of JPEG itself. Our output and a plain encode of the
// reference are measured against the same lossless picture, so the gap between the two figures is
// the loss added by our own decoding and scaling.
TEST_F(PhotoTest, OutputCostsNoMoreThanTheEncoderItself) {
    test::PhotoSpec spec;
    spec.width = 2016;
    spec.height = 1512;
    spec.quality = 95;
    test::make_photo(in / "detail.jpg", spec);
    ASSERT_EQ(run("detail.jpg", "540").status_code, TaskStatus::ResizedConverted);
    // Reference: every pixel decoded, one Lanczos-3 reduction, then the same JPEG settings.
    VImage ref = load(in / "detail.jpg").reduce(2016.0 / 720, 1512.0 / 540, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    ref.write_to_file((dir / "ref.png").c_str());
    // Subsampling is forced on because libvips by default switches it off at quality 90 and above,
    // which would make the reference larger and the size limit too generous.
    ref.jpegsave((dir / "ref.jpg").c_str(), VImage::option()->set("Q", 95)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
    const double ours = test::psnr(out_sub / "detail.jpg", dir / "ref.png");
    const double encoder_only = test::psnr(dir / "ref.jpg", dir / "ref.png");
    EXPECT_GE(ours, encoder_only - 2.0) << "encoder alone: " << encoder_only;
    // No larger than a 4:2:0 quality-95 encode of the same pixels.
    EXPECT_LE(fs::file_size(out_sub / "detail.jpg"), fs::file_size(dir / "ref.jpg") * 102 / 100);
}

TEST_F(PhotoTest, DamagedPhotosFallBackToACopy) {
    test::PhotoSpec spec;
    spec.width = 400;
    spec.height = 300;
    test::make_photo(dir / "good.jpg", spec);
    const std::string good = test::read_file(dir / "good.jpg");
    test::write_file(in / "cut.jpg", good.substr(0, good.size() / 2));       // would have been copied
    test::write_file(in / "cutbig.jpg", good.substr(0, good.size() / 2));    // would have been scaled
    test::write_file(in / "empty.jpg", "");
    test::write_file(in / "text.png", "hello, I am not a picture\n");
    const auto before = test::snapshot_tree(in);

    struct Case {
        std::string name, img_s, fallback;
    };
    // At "1080" cut.jpg needs no scaling and would pass as a plain copy, so its damage is found
    // only if the pixels are decoded before copying. At "100" the same bytes fail on the scaling
    // path instead.
    for (const Case& c : {Case{"cut.jpg", "1080", "cut.jpg"}, Case{"cutbig.jpg", "100", "cutbig.jpg"},
                          Case{"empty.jpg", "1080", "empty.jpg"}, Case{"text.png", "1080", "text.png"}}) {
        test::LogCapture capture;
        MediaResult r = run(c.name, c.img_s);
        EXPECT_EQ(r.status_code, TaskStatus::Copied) << c.name;
        // The status is Copied for an ordinary copy as well; this flag alone tells the two apart.
        EXPECT_TRUE(r.is_fallback) << c.name;
        // new_ext keeps the planned extension even when the fallback file has another one:
        // text.png reports ".jpg" here while output_path ends in text.png.
        EXPECT_EQ(r.new_ext, ".jpg") << c.name;
        EXPECT_EQ(r.output_path, (out_sub / c.fallback).string()) << c.name;
        EXPECT_EQ(test::read_file(out_sub / c.fallback), test::read_file(in / c.name)) << c.name;
        EXPECT_EQ(r.nsz, r.osz);
        auto m = capture.messages();
        ASSERT_EQ(m.size(), 1u) << c.name;
        EXPECT_EQ(m[0].rfind("Error processing " + c.name + ": ", 0), 0u) << m[0];
        EXPECT_NE(m[0].find(". Attempting fallback copy."), std::string::npos) << m[0];
        EXPECT_TRUE(r.need_manual_check) << c.name;  // nothing in them holds a date
    }
    // The full listing also shows that the failed attempts left no partial .jpg behind, such as a
    // text.jpg beside text.png.
    EXPECT_EQ(test::files_in(out), (std::vector<std::string>{"Camera/cut.jpg", "Camera/cutbig.jpg", "Camera/empty.jpg",
                                                             "Camera/text.png"}));
    EXPECT_EQ(test::snapshot_tree(in), before);
}

TEST_F(PhotoTest, CancelBeforeTheWriteLeavesNothing) {
    test::PhotoSpec spec;
    spec.width = 400;
    spec.height = 300;
    test::make_photo(in / "p.png", spec);
    int calls = 0;
    // The task asks at its start and before the step; the photo step asks before it writes.
    MediaResult r = run("p.png", "100", [&] { return ++calls >= 3; });
    // Exactly three questions: the first two let the work proceed, and after the yes the task must
    // stop without asking again.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(r.status_code, TaskStatus::Cancelled);
    // A cancelled result still reports the source's size, while the output size stays 0.
    EXPECT_EQ(r.osz, static_cast<std::int64_t>(fs::file_size(in / "p.png")));
    EXPECT_EQ(r.nsz, 0);
    EXPECT_TRUE(test::files_in(out).empty());
}

// The HEIC source takes the same route as other formats: 320x240 is halved to 160x120 by the limit
// of 120, and the tags and file time come across although the container changes.
TEST_F(PhotoTest, HeicBecomesAJpegWithItsTags) {
    test::make_heic(in / "IMG_1.HEIC", 320, 240);
    test::exiftool_write(in / "IMG_1.HEIC", {"-DateTimeOriginal=2022:05:06 07:08:09", "-Make=PhoneMaker"});
    const auto before = test::snapshot_tree(in);
    MediaResult r = run("IMG_1.HEIC", "120");  // this machine's FFmpeg cannot read HEIF: libheif decodes it
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_FALSE(r.is_fallback);
    const fs::path o = out_sub / "IMG_1.jpg";
    VImage img = load(o);
    EXPECT_EQ(img.width(), 160);
    EXPECT_EQ(img.height(), 120);
    EXPECT_EQ(test::exiftool_read(o, "DateTimeOriginal"), "2022:05:06 07:08:09");
    EXPECT_EQ(test::exiftool_read(o, "Make"), "PhoneMaker");
    EXPECT_EQ(test::exiftool_read(o, "Orientation"), "Horizontal (normal)");
    EXPECT_EQ(fs::last_write_time(o), fs::last_write_time(in / "IMG_1.HEIC"));
    EXPECT_FALSE(r.need_manual_check);
    EXPECT_EQ(test::snapshot_tree(in), before);
}

// The text has the extension of a HEIC file but no picture inside. The copy must keep ".heic",
// because naming those bytes .jpg would misstate what they are.
TEST_F(PhotoTest, HeicThatNothingDecodesIsCopiedWithItsOwnExtension) {
    test::write_file(in / "broken.heic", "ftypheic but nothing more");
    test::LogCapture capture;
    MediaResult r = run("broken.heic");
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_TRUE(r.is_fallback);
    EXPECT_EQ(r.new_ext, ".jpg");
    EXPECT_EQ(r.output_path, (out_sub / "broken.heic").string());
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Camera/broken.heic"});
    // One failure gives one log line, and that line must name libheif so that a reader can tell
    // which decoder gave up.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("libheif"), std::string::npos) << capture.messages()[0];
}

}  // namespace
}  // namespace zelvo
