/*
 * Builds two trees of 10,000 small files from a few generated templates, then compares a whole run
 * over each with `cp -a` of the same tree. A tree is built once and marked as complete by a "done"
 * file, so later benchmarks reuse it. The run takes place in a child process that reports its own
 * seconds in one line of text, while cp is timed from here. The rounds of both sides are
 * interleaved, and the medians and the ratio are printed for each gallery.
 */
#include "small_gallery.h"

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/constants.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "run/worker_pool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace zelvo::bench {

namespace {

constexpr int FILES = 10000;
constexpr int ROUNDS = 5;
// Distinct pictures of each kind; the thousands of files repeat their bytes in turn.
constexpr int TEMPLATES = 16;

// Turns a failed tool into an exception, so that no gallery or timing is built on a command that
// didn't work.
void run_or_throw(const std::string& program, const std::vector<std::string>& args) {
    auto r = platform::run_process(program, args);
    if (!r.ok()) throw std::runtime_error(program + " failed: " + r.error + r.err);
}

// Binary mode keeps the bytes exact. A file that can't be opened gives an empty string, not an
// exception.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Photo template `t` of 640 x 480, about 50 KB, a picture of its own, without metadata.
std::string make_photo_template(const fs::path& templates, int t) {
    // The template number sets the fractal dimension, from 2.60 for template 0 to 2.91 for
    // template 31.
    vips::VImage img = vips::VImage::fractsurf(640, 480, 2.6 + 0.01 * t);
    // Scales the surface to a standard deviation of 40 and adds 128, bringing the values towards
    // the 0 to 255 range before the cast to 8 bits.
    img = img.linear(40.0 / img.deviate(), 128);
    // Three bands come from one: the surface, the same turned by 180 degrees and its mirror image.
    // Both extra bands are taken from the one-band picture, as img is assigned only at the end.
    // The copy then labels the three bands as sRGB.
    img = img.bandjoin(img.rot180()).bandjoin(img.fliphor()).gaussblur(0.7).cast(VIPS_FORMAT_UCHAR)
              .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const fs::path p = templates / ("t" + std::to_string(t) + ".jpg");
    // Metadata is stripped here, so a template has a date only if date_as_a_camera gives it one
    // afterwards.
    img.jpegsave(p.c_str(), vips::VImage::option()->set("Q", 80)->set("strip", true));
    return p.string();
}

// The maker, model and dates a camera writes, given to each photo at `paths`.
void date_as_a_camera(const std::vector<std::string>& paths) {
    // All paths go to a single exiftool process, and -overwrite_original keeps it from leaving
    // backup files beside the templates.
    std::vector<std::string> args = {"-q", "-overwrite_original", "-Make=Zelvo Bench", "-Model=Phone 12",
                                     "-DateTimeOriginal=2023:06:01 12:00:00", "-CreateDate=2023:06:01 12:00:00",
                                     "-ModifyDate=2023:06:01 12:00:00"};
    args.insert(args.end(), paths.begin(), paths.end());
    run_or_throw(EXIFTOOL_PATH(), args);
}

// Small photos of about 50 KB (640 x 480, each template its own picture), three quarters with
// EXIF dates as a camera writes them, a quarter without any metadata; and text files.
std::string make_small_gallery(const fs::path& root, int& jpegs, int& undated, int& texts) {
    // The path returned is the "Internal storage" folder, so the marker and the templates beside
    // it are not part of the measured tree.
    const fs::path dir = root / "small-gallery-v1", phone = dir / "Internal storage";
    // Of 10,000 files 7,000 are JPEGs, 1,750 of them undated, and 3,000 are texts. The counts are
    // set before the early return, because the caller needs them for a reused gallery too.
    jpegs = FILES * 7 / 10;
    undated = jpegs / 4;
    texts = FILES - jpegs;
    if (fs::exists(dir / "done")) return phone.string();

    // No marker means that an earlier build stopped midway or never began, so everything is built
    // afresh.
    fs::remove_all(dir);
    const fs::path templates = dir / "templates";
    fs::create_directories(templates);
    std::vector<std::string> dated_paths;
    // Templates 0 to 15 get dates and 16 to 31 stay bare; the file loops below rely on this split.
    for (int t = 0; t < 2 * TEMPLATES; ++t) {
        const std::string p = make_photo_template(templates, t);
        if (t < TEMPLATES) dated_paths.push_back(p);
    }
    date_as_a_camera(dated_paths);
    std::vector<std::string> bytes;
    // Read only after exiftool has rewritten the dated templates, so their bytes include the tags.
    for (int t = 0; t < 2 * TEMPLATES; ++t) bytes.push_back(read_bytes(templates / ("t" + std::to_string(t) + ".jpg")));

    // Ten folders of a thousand files, as a phone's storage holds them.
    const std::vector<fs::path> dated_dirs = {phone / "DCIM" / "Camera", phone / "DCIM" / "Burst",
                                              phone / "Pictures" / "Instagram", phone / "Pictures" / "Edited",
                                              phone / "DCIM" / "2022"};
    const std::vector<fs::path> undated_dirs = {phone / "Pictures" / "Screenshots",
                                                phone / "WhatsApp" / "Media" / "WhatsApp Images"};
    const std::vector<fs::path> text_dirs = {phone / "Documents", phone / "Download", phone / "Notes"};
    for (const auto* group : {&dated_dirs, &undated_dirs, &text_dirs})
        for (const auto& d : *group) fs::create_directories(d);
    // The 5,250 dated photos go round five folders, 1,050 to each. As 5 and 16 share no factor,
    // every folder gets all sixteen templates.
    for (int i = 0; i < jpegs - undated; ++i) {
        const fs::path& d = dated_dirs[i % dated_dirs.size()];
        std::ofstream(d / ("IMG_" + std::to_string(10000 + i) + ".jpg"), std::ios::binary) << bytes[i % TEMPLATES];
    }
    // Undated photos take the second half of the templates: photo 20 goes to folder 0 with
    // template 16 + 4 = 20. Each of the two folders gets 875.
    for (int i = 0; i < undated; ++i) {
        const fs::path& d = undated_dirs[i % undated_dirs.size()];
        std::ofstream(d / ("Screenshot_" + std::to_string(20000 + i) + ".jpg"), std::ios::binary)
            << bytes[TEMPLATES + i % TEMPLATES];
    }
    for (int i = 0; i < texts; ++i) {
        const fs::path& d = text_dirs[i % text_dirs.size()];
        std::string text;
        // Between 20 and 59 lines, by the file's number: text 45 has 20 + 5 = 25. The number in
        // each line makes every text different.
        for (int line = 0; line < 20 + i % 40; ++line) text += "note " + std::to_string(i) + ", line " + std::to_string(line) + "\n";
        std::ofstream(d / ("note " + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
    fs::remove_all(templates);
    // Written last, once all files are in place and the templates are gone, since its presence
    // alone lets the next call skip the build.
    std::ofstream(dir / "done") << "ok\n";
    return phone.string();
}

// A gallery of work the run does for each file: 4,000 texts and 4,000 dated JPEGs of 640 x 480,
// copied as they are, and 2,000 PNG screenshots of 360 x 780 without any metadata, which are
// converted (each input then read whole for the digest of its record).
std::string make_mixed_gallery(const fs::path& root, int& jpegs, int& screenshots, int& texts) {
    // A folder and marker of its own, so either gallery can be rebuilt without the other.
    const fs::path dir = root / "small-mixed-v1", phone = dir / "Internal storage";
    jpegs = FILES * 4 / 10;
    screenshots = FILES * 2 / 10;
    // The texts take whatever the other two shares leave, so the total stays at FILES if a share
    // is changed.
    texts = FILES - jpegs - screenshots;
    if (fs::exists(dir / "done")) return phone.string();

    fs::remove_all(dir);
    const fs::path templates = dir / "templates";
    fs::create_directories(templates);
    std::vector<std::string> photo_paths;
    for (int t = 0; t < TEMPLATES; ++t) photo_paths.push_back(make_photo_template(templates, t));
    // All the photos here are dated, so only the sixteen dated templates are needed.
    date_as_a_camera(photo_paths);
    std::vector<std::string> photos, shots;
    for (const auto& p : photo_paths) photos.push_back(read_bytes(p));
    // Screenshots as an app draws them: flat panels and bars in a few colours, some soft shading.
    for (int t = 0; t < TEMPLATES; ++t) {
        const int w = 360, h = 780;
        // Drawn in place: a picture in memory.
        vips::VImage img = vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3))
                               .new_from_image({245.0, 245.0, 250.0 - t})
                               .copy_memory();
        // Twelve panels, 58 pixels apart and 46 high: the last covers rows 708 to 753, inside the
        // height of 780.
        for (int row = 0; row < 12; ++row) {
            // Runs from 40 to 175 in steps of 15, shifted by the template number so that the same
            // row differs between templates.
            const double shade = 40 + 15 * ((row + t) % 10);
            img.draw_rect({shade, shade + 30, 200.0 - shade}, 12, 70 + row * 58, w - 24, 46,
                                vips::VImage::option()->set("fill", true));
            // A bar inside the panel, 120 to 250 pixels wide. For row 3 of template 2, 23 % 11 = 1
            // gives 133. The widest ends at column 320, short of the panel's edge at 348.
            img.draw_rect({30.0, 30.0, 30.0}, 70, 84 + row * 58, 120 + 13 * ((row * 7 + t) % 11), 8,
                                vips::VImage::option()->set("fill", true));
        }
        // The header's red depends on the template, from 20 to 140, and its 56 rows end above the
        // first panel at row 70.
        img.draw_rect({20.0 + 8 * t, 90.0, 160.0}, 0, 0, w, 56, vips::VImage::option()->set("fill", true));
        img = (img + vips::VImage::gaussnoise(w, h, vips::VImage::option()->set("sigma", 1.5)))
                  .cast(VIPS_FORMAT_UCHAR)
                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const fs::path p = templates / ("s" + std::to_string(t) + ".png");
        img.pngsave(p.c_str(), vips::VImage::option()->set("strip", true));
        shots.push_back(read_bytes(p));
    }

    const std::vector<fs::path> photo_dirs = {phone / "DCIM" / "Camera", phone / "DCIM" / "Burst",
                                              phone / "Pictures" / "Instagram", phone / "WhatsApp" / "Media" / "WhatsApp Images"};
    const std::vector<fs::path> shot_dirs = {phone / "Pictures" / "Screenshots", phone / "DCIM" / "Screenshots"};
    const std::vector<fs::path> text_dirs = {phone / "Documents", phone / "Download", phone / "Notes", phone / "Books"};
    // Four photo, two screenshot and four text folders receive 4,000, 2,000 and 4,000 files in
    // turn, exactly 1,000 each.
    for (const auto* group : {&photo_dirs, &shot_dirs, &text_dirs})
        for (const auto& d : *group) fs::create_directories(d);
    // The streams below don't create folders, so the directories have to be in place first.
    for (int i = 0; i < jpegs; ++i)
        std::ofstream(photo_dirs[i % photo_dirs.size()] / ("IMG_" + std::to_string(10000 + i) + ".jpg"), std::ios::binary)
            << photos[i % TEMPLATES];
    for (int i = 0; i < screenshots; ++i)
        std::ofstream(shot_dirs[i % shot_dirs.size()] / ("Screenshot_" + std::to_string(20000 + i) + ".png"),
                      std::ios::binary)
            << shots[i % TEMPLATES];
    for (int i = 0; i < texts; ++i) {
        std::string text;
        for (int line = 0; line < 20 + i % 40; ++line) text += "note " + std::to_string(i) + ", line " + std::to_string(line) + "\n";
        std::ofstream(text_dirs[i % text_dirs.size()] / ("note " + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
    fs::remove_all(templates);
    std::ofstream(dir / "done") << "ok\n";
    return phone.string();
}

// The figures of one child run, filled from the line it prints.
struct RunSide {
    double seconds = 0;
    long long files = 0, failed = 0;
    int questions = 0;
    long rss_kb = 0;
};

// Starts this same program in its child mode for one run. The seconds are those the child reports,
// not a clock around the process, and the output folder is emptied beforehand, so each round
// writes every file again.
RunSide measure_run(const std::string& gallery, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    auto self = platform::executable_path().value_or("zelvo_bench");
    auto r = platform::run_process(self, {"--overhead-child", "run", gallery, out.string()},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    RunSide s;
    // The format has to match the child's printed line field by field; fewer than five values read
    // counts as a failed run.
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf files=%lld failed=%lld questions=%d rss_kb=%ld", &s.seconds,
                               &s.files, &s.failed, &s.questions, &s.rss_kb) != 5)
        throw std::runtime_error("the small-gallery run failed: " + r.out + r.err);
    // A run that gave up on files did less work than cp, so its time can't be compared.
    if (s.failed) throw std::runtime_error("the small-gallery run failed " + std::to_string(s.failed) + " files");
    return s;
}

// Clears the old copy before the clock starts. The time covers the whole cp process, including its
// start.
double measure_cp(const std::string& gallery, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto t0 = Clock::now();
    run_or_throw("cp", {"-a", gallery, out.string() + "/"});
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes its own copy to sort, so the caller's rounds keep their order. Needs at least one value;
// with an even count it gives the upper of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times the run and `cp -a` over `gallery` in interleaved rounds, prints their table and
// {figure}_10k_s=, and returns the median of the rounds' ratios.
double against_cp(const char* title, const char* what, const std::string& gallery, const fs::path& run_out,
                  const fs::path& cp_out, const char* figure) {
    (void)measure_cp(gallery, cp_out);  // the page cache holds the inputs from here on
    std::vector<double> runs, cps, ratios;
    RunSide last;
    for (int round = 0; round < ROUNDS; ++round) {
        double cp = 0;
        // Rounds 0, 2 and 4 begin with the run, 1 and 3 with cp, so neither side always follows
        // the other.
        if (round % 2 == 0) {
            last = measure_run(gallery, run_out);
            cp = measure_cp(gallery, cp_out);
        } else {
            cp = measure_cp(gallery, cp_out);
            last = measure_run(gallery, run_out);
        }
        runs.push_back(last.seconds);
        cps.push_back(cp);
        // Each ratio pairs two neighbouring timings, and the median is taken over these ratios. It
        // can differ from the ratio of the medians: runs of 2, 3, 4 against copies of 1, 3, 2 give
        // ratios 2, 1, 2 and so 2, not 3 / 2.
        ratios.push_back(last.seconds / cp);
    }
    // Stays at zeros if the load can't be read.
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\n%-32s %8s  %-35s\n", title, "median s", "each round");
    auto line = [](const char* label, const std::vector<double>& v) {
        std::printf("%-32s %8.2f ", label, median(v));
        for (double x : v) std::printf(" %6.2f", x);
        std::printf("\n");
    };
    line("whole run (run_processing)", runs);
    line("cp -a", cps);
    line("ratio", ratios);
    // The file and question counts are those of the last round; only times are kept for every
    // round.
    std::printf("%lld files (%s), %d questions answered \"ignore\", %d workers, load average %.1f %.1f %.1f at the "
                "end\n",
                last.files, what, last.questions, run::default_pool_size(), load[0], load[1], load[2]);
    std::printf("%s_10k_s=%.2f\n", figure, median(runs));
    return median(ratios);
}

}  // namespace

void measure_small_gallery(const std::string& root) {
    int jpegs = 0, undated = 0, texts = 0;
    const std::string gallery = make_small_gallery(fs::path(root) / "corpus", jpegs, undated, texts);
    int mixed_jpegs = 0, screenshots = 0, mixed_texts = 0;
    const std::string mixed = make_mixed_gallery(fs::path(root) / "corpus", mixed_jpegs, screenshots, mixed_texts);
    // Both galleries share these output folders, which is possible because each measurement
    // empties its folder first.
    const fs::path run_out = fs::path(root) / "small-run", cp_out = fs::path(root) / "small-cp";

    // Used for both descriptions in turn: against_cp has printed the first before the second
    // overwrites it.
    char what[256];
    std::snprintf(what, sizeof what, "%d JPEG of 640x480 ~50 KB, %d of them without a date, %d text", jpegs, undated,
                  texts);
    const double ratio = against_cp("small gallery, whole run vs cp", what, gallery, run_out, cp_out, "small_gallery");
    std::printf("small_gallery_vs_cp=%.2f\n", ratio);
    std::snprintf(what, sizeof what, "%d JPEG of 640x480 copied, %d PNG screenshots of 360x780 converted, %d text",
                  mixed_jpegs, screenshots, mixed_texts);
    const double mixed_ratio = against_cp("screenshots converted, run vs cp", what, mixed, run_out, cp_out, "small_mixed");
    std::printf("small_mixed_vs_cp=%.2f\n", mixed_ratio);
    // Only the outputs are removed; the galleries stay for the next benchmark.
    fs::remove_all(run_out);
    fs::remove_all(cp_out);
}

}  // namespace zelvo::bench
