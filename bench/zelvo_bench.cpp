// Speed and memory of the photo path: our per-file task on max(1, cores/2) workers against
// vipsthumbnail and ImageMagick's convert on all cores, over the same photos; peak memory of our
// run; output size against the input and against a plain 4:2:0 quality-95 encode of the same
// pixels. Also the video path's time per clip, HEIC photos against vipsthumbnail, and the sections
// declared in the other files of this folder. Prints tables, each followed by the figures the
// targets are judged by.
#include <unistd.h>

#include <vips/vips8>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/constants.h"
#include "corpus.h"
#include "datefix_bench.h"
#include "peak_memory.h"
#include "pixel_bomb.h"
#include "run_overhead.h"
#include "small_gallery.h"
#include "second_run.h"
#include "tagged_pictures.h"
#include "tool_bounds.h"
#include "whole_run.h"
#include "base/image_library.h"
#include "media/engine/media_task.h"
#include "media/engine/photo_pixels.h"
#include "media/engine/unsupported_task.h"
#include "media/metadata/exiftool_session.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace zelvo;
using Clock = std::chrono::steady_clock;
using bench::Corpus;
using bench::peak_rss_kb;

namespace {

// The corpus modes of this file all pass these same values to make_corpus, so a section run alone
// works on the same kind of photos and clips as the full bench.
constexpr int PHOTOS = 40;
constexpr int PHOTO_WIDTH = 4032;
constexpr int PHOTO_HEIGHT = 3024;
constexpr int VIDEOS = 3;
// Kept as text because the job settings take text. picture_bytes parses it back and applies it to
// the shorter side: 4032x3024 becomes about 1440x1080, which is why the other tools get a
// 1440x1440 box.
constexpr const char* IMG_SIZE = "1080";
// An odd number gives the median one true middle round; with 5 rounds it is index 2 of the sorted
// values.
constexpr int ROUNDS = 5;

// hardware_concurrency may return 0 when the count is unknown, so the result is held at 1 or more.
int cores() { return std::max(1u, std::thread::hardware_concurrency()); }

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs `work(i)` for i in [0, n) on `threads` threads, each taking the next index.
template <class F>
void parallel(int n, int threads, F work) {
    // The atomic post-increment hands out each index once, whatever the thread timing, and a slow
    // item does not hold up the other threads. With n = 0 the threads end at once.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The same `work` object is called from several threads together, so what it changes
            // must be atomic or separate per index. An exception leaving it would end the whole
            // process, which is why the callers count failures and throw after the join.
            for (int i; (i = next++) < n;) work(i);
        });
    for (auto& t : pool) t.join();
}

// Counts regular files at every depth and throws if the folder does not exist.
std::int64_t tree_bytes(const fs::path& dir) {
    std::int64_t total = 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += static_cast<std::int64_t>(e.file_size());
    return total;
}

// Describes one file to the per-file task, with the source folder as both top folder and root. The
// outputs then land in a subfolder of `out` named after the source folder, which run_bench relies
// on when it looks for them. The cancel check says no every time, so a measured task is not cut
// short.
FileJob job_for(const std::string& folder, const std::string& name, const std::string& out) {
    FileJob job;
    job.top_folder = folder;
    job.root = folder;
    job.filename = name;
    job.settings.img_s = IMG_SIZE;
    job.settings.vid_s = "720";
    job.settings.vid_f = "Mixed (+mp4)";
    job.out_folder = out;
    job.cancel_check = [] { return false; };
    return job;
}

// Child mode: our photo path over the photos of a folder whose extension is `ext`; prints
// seconds, failures and peak memory.
int run_ours(const std::string& folder, const std::string& out, int workers, const std::string& ext) {
    std::vector<std::string> names;
    // The extension is compared with its case, so ".jpg" does not pick up ".JPG"; the HEIC section
    // passes ".HEIC" for this reason.
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ext) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the workers take the files in the same order
    // in each run.
    std::sort(names.begin(), names.end());
    std::atomic<int> bad{0};
    auto t0 = Clock::now();
    parallel(static_cast<int>(names.size()), workers, [&](int i) {
        MediaResult r = process_file_task(job_for(folder, names[i], out));
        // Stricter than the gallery mode: a result other than a conversion counts as bad, since a
        // photo that was merely copied would make the timing look too good.
        if (r.status_code != TaskStatus::ResizedConverted) ++bad;
    });
    const double secs = seconds_since(t0);
    // measure_ours reads this line back with sscanf, so the two formats must change together. The
    // exit code stays 0 even with bad photos; the parent decides from the failed count.
    std::printf("seconds=%.4f failed=%d rss_kb=%ld\n", secs, bad.load(), peak_rss_kb());
    return 0;
}

// Child mode: the bare per-file tasks over the gallery, with one ExifTool per worker or one
// process per call; prints seconds, files, failures, ExifTool processes started and the time the
// workers waited for ExifTool.
int run_gallery(const std::string& folder, const std::string& out, int workers, bool sessions) {
    // Set before the workers start, so that every task of this process runs in the same ExifTool
    // mode.
    set_exiftool_sessions(sessions);
    std::vector<std::string> names;
    // An entry named "done" is left out of both the work and the file count.
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "done") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const auto exts = current_exts();
    std::atomic<int> bad{0};
    auto t0 = Clock::now();
    parallel(static_cast<int>(names.size()), workers, [&](int i) {
        std::string ext = fs::path(names[i]).extension().string();
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char can hold for non-ASCII bytes.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        const FileJob job = job_for(folder, names[i], out);
        // Each file goes to exactly one of the two tasks: known media extensions to the media
        // task, the rest to the task for unsupported files. Only Failed counts as bad here,
        // because a plain copy is a proper result for part of the gallery.
        if (std::find(exts->VALID_EXTENSIONS.begin(), exts->VALID_EXTENSIONS.end(), ext) != exts->VALID_EXTENSIONS.end()) {
            if (process_file_task(job).status_code == TaskStatus::Failed) ++bad;
        } else if (process_unsupported_task(job).status_code == TaskStatus::Failed) {
            ++bad;
        }
    });
    const double secs = seconds_since(t0);
    // measure_gallery parses this line field by field, so order and names must match its sscanf
    // format.
    std::printf("seconds=%.4f files=%zu failed=%d exiftool_processes=%ld exiftool_wait=%.4f\n", secs, names.size(),
                bad.load(), exiftool_processes_started(), exiftool_seconds_waited());
    return 0;
}

// Figures parsed from one gallery child. `wait` is added up over the workers, so it can exceed
// `seconds` and has to be compared with seconds times workers.
struct GalleryRun {
    double seconds = 0;
    int files = 0, failed = 0;
    long processes = 0;
    double wait = 0;
};

// Starts this same program again in gallery mode, so that the ExifTool counters and the session
// switch begin fresh for each measurement. The old outputs are removed first, which keeps one mode
// from finding the files of the other.
GalleryRun measure_gallery(const std::string& folder, const fs::path& out, int workers, bool sessions) {
    fs::remove_all(out);
    auto self = platform::executable_path().value_or("zelvo_bench");
    auto r = platform::run_process(self, {"--gallery", folder, out.string(), std::to_string(workers), sessions ? "1" : "0"},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    GalleryRun g;
    // All five fields must be read; a child that crashed or printed something else raises an error
    // with its output instead of leaving zeros in the table.
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf files=%d failed=%d exiftool_processes=%ld exiftool_wait=%lf",
                               &g.seconds, &g.files, &g.failed, &g.processes, &g.wait) != 5)
        throw std::runtime_error("the gallery run failed: " + r.out + r.err);
    return g;
}

// The per-file tasks over a phone gallery, one ExifTool process per call against one ExifTool
// kept alive per worker: time, ExifTool processes per file, and the share of the workers' time
// spent waiting for ExifTool.
void exiftool_section() {
    const fs::path root = ZELVO_BENCH_OUT;
    std::vector<std::string> files;
    const std::string folder = bench::make_gallery((root / "corpus").string(), files);
    const int workers = std::max(1, cores() / 2);
    GalleryRun runs[2];
    // The index doubles as the switch: runs[0] is one process per call, runs[1] is one ExifTool
    // kept alive per worker.
    for (int sessions = 0; sessions < 2; ++sessions) {
        runs[sessions] = measure_gallery(folder, root / "run-gallery", workers, sessions == 1);
        if (runs[sessions].failed) throw std::runtime_error(std::to_string(runs[sessions].failed) + " gallery files failed");
    }
    std::printf("\n%-44s %10s %10s %12s\n", "gallery run (bare per-file tasks)", "seconds", "exiftool", "in exiftool");
    const char* label[2] = {"one ExifTool process per call", "one ExifTool kept alive per worker"};
    // The share is the waiting time over the workers' total time: 8 s of waiting by 4 workers in a
    // 10 s run is 8 / 40, so 20%.
    for (int i = 0; i < 2; ++i)
        std::printf("%-44s %10.2f %10ld %11.1f%%\n", label[i], runs[i].seconds, runs[i].processes,
                    100.0 * runs[i].wait / (runs[i].seconds * workers));
    // The breakdown in brackets is fixed text and only the total is measured, so a change to the
    // gallery's contents needs a change here too.
    std::printf("%d files (16 JPEG dated, 8 JPEG undated, 4 HEIC, 5 videos, 2 other), %d workers\n", runs[1].files, workers);
    // The "before" figures come from the mode with one process per call, the two after them from
    // the mode with sessions.
    std::printf("exiftool_per_file_before=%.2f\n", static_cast<double>(runs[0].processes) / runs[0].files);
    std::printf("exiftool_share_before=%.2f\n", runs[0].wait / (runs[0].seconds * workers));
    std::printf("exiftool_per_file=%.2f\n", static_cast<double>(runs[1].processes) / runs[1].files);
    std::printf("exiftool_share=%.2f\n", runs[1].wait / (runs[1].seconds * workers));
}

// Figures parsed from one `--ours` child; rss_kb is the peak memory of that child alone.
struct OursRun {
    double seconds = 0;
    int failed = 0;
    long rss_kb = 0;
};

// Runs the photo path in a child process, because a peak taken in this process would include
// whatever the bench itself had used before. The seconds come from the child's own clock around
// its worker loop, so program start and folder listing are not in them. The output folder is
// emptied first, so after several rounds it holds the outputs of the last one.
OursRun measure_ours(const std::string& folder, const fs::path& out, int workers, const std::string& ext = ".jpg") {
    fs::remove_all(out);
    auto self = platform::executable_path().value_or("zelvo_bench");
    auto r = platform::run_process(self, {"--ours", folder, out.string(), std::to_string(workers), ext},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    OursRun o;
    // Throws unless the child succeeded and all three fields were read, so a broken run cannot
    // enter the medians as 0 seconds.
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf failed=%d rss_kb=%ld", &o.seconds, &o.failed, &o.rss_kb) != 3)
        throw std::runtime_error("our run failed: " + r.out + r.err);
    return o;
}

// Runs one command per batch of files, `procs` at a time.
double measure_tool(const std::vector<std::vector<std::string>>& commands, int procs) {
    // The first element of a command is the program and the rest its arguments, so no command may
    // be empty. Failures are counted and printed inside the threads and thrown only after parallel
    // has joined them.
    std::atomic<int> failed{0};
    auto t0 = Clock::now();
    parallel(static_cast<int>(commands.size()), procs, [&](int i) {
        const auto& cmd = commands[i];
        auto r = platform::run_process(cmd.front(), std::vector<std::string>(cmd.begin() + 1, cmd.end()));
        if (!r.ok()) {
            ++failed;
            std::cerr << cmd.front() << ": " << r.error << r.err << "\n";
        }
    });
    // Starting the processes is part of this time, since each command is launched inside the
    // measured loop.
    const double secs = seconds_since(t0);
    if (failed) throw std::runtime_error(std::to_string(failed.load()) + " runs of " + commands.front().front() + " failed");
    return secs;
}

// Takes a copy, so the caller's list stays in round order for printing. It needs at least one
// value; with an even count it returns the upper middle one: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gives the command without input files; callers append one or more photo paths. vipsthumbnail
// puts each input's base name in place of %s, so a batch writes one file per photo. The box makes
// a 4032x3024 photo 1440x1080, the size our path aims at.
std::vector<std::string> vipsthumbnail_command(const fs::path& out) {
    return {"vipsthumbnail", "--vips-concurrency=1", "--size", "1440x1440", "-o",
            (out / "%s.jpg[Q=95,subsample_mode=on]").string()};
}

// Clears and creates the output folder before measure_tool starts its clock, so the clean-up is
// not charged to the tool.
double measure_tool_fresh(const std::vector<std::vector<std::string>>& commands, int procs, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    return measure_tool(commands, procs);
}

// Declared early because heic_section needs it ahead of its definition.
std::string read_all(const fs::path& p);

// HEIC photos (12 MP, single image, half of them with EXIF dates): our per-file task on the
// pool's size against one vipsthumbnail per photo, all at once, in interleaved rounds.
void heic_section(const Corpus& c, const fs::path& root) {
    bench::RunGalleryCounts counts;
    const fs::path apple = fs::path(bench::make_run_gallery(c, (root / "corpus").string(), counts)) / "DCIM" / "100APPLE";
    std::vector<std::vector<std::string>> cmds;
    const fs::path vt_out = root / "run-heic-vipsthumbnail", ours_out = root / "run-heic-ours";
    for (auto& e : fs::directory_iterator(apple)) {
        if (e.path().extension() != ".HEIC") continue;
        // Each photo gets its own command here, unlike the batches for the JPEG photos. The file
        // is also read once, so that neither side pays for the first disk access.
        cmds.push_back(vipsthumbnail_command(vt_out));
        cmds.back().push_back(e.path().string());
        (void)read_all(e.path());
    }
    const int workers = std::max(1, cores() / 2);
    std::vector<double> ours_secs, vt_secs, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        OursRun o;
        double vt = 0;
        // Even rounds start with our path and odd rounds with vipsthumbnail, so that going first
        // favours neither side throughout.
        if (round % 2 == 0) {
            o = measure_ours(apple.string(), ours_out, workers, ".HEIC");
            vt = measure_tool_fresh(cmds, static_cast<int>(cmds.size()), vt_out);
        } else {
            vt = measure_tool_fresh(cmds, static_cast<int>(cmds.size()), vt_out);
            o = measure_ours(apple.string(), ours_out, workers, ".HEIC");
        }
        // A photo that was not converted takes less time, so the section stops here and reports no
        // ratio.
        if (o.failed) throw std::runtime_error(std::to_string(o.failed) + " HEIC photos were not converted");
        ours_secs.push_back(o.seconds);
        vt_secs.push_back(vt);
        // Both sides handle the same photos, so throughput is the inverse of time: 12 s against
        // our 8 s gives 1.5, and values above 1 mean ours is faster.
        ratios.push_back(vt / o.seconds);
    }
    // The zeros stay in place if the system cannot supply the load averages.
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\n%-44s %8s  %-35s\n", "HEIC photos", "median s", "each round");
    auto line = [](const std::string& label, const std::vector<double>& v) {
        std::printf("%-44s %8.2f ", label.c_str(), median(v));
        for (double x : v) std::printf(" %6.2f", x);
        std::printf("\n");
    };
    line("ours, " + std::to_string(workers) + " workers", ours_secs);
    line("vipsthumbnail, " + std::to_string(cmds.size()) + " processes", vt_secs);
    line("throughput ratio", ratios);
    std::printf("%zu HEIC 4032x3024 (single image), load average %.1f %.1f %.1f at the end\n", cmds.size(), load[0],
                load[1], load[2]);
    // This is the median of the rounds' ratios, not the ratio of the two medians, so each value
    // compares runs made close together in time.
    std::printf("heic_ratio_vs_vipsthumbnail=%.2f\n", median(ratios));
}

// Takes the first path that exists and may be executed, and falls back to the bare name when
// neither does.
std::string find_convert() {
    // The Debian package's program, named directly.
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (access(p, X_OK) == 0) return p;
    return "convert";
}

// Bytes of the JPEG's APPn segments (metadata), so that picture data can be compared alone.
std::int64_t app_segment_bytes(const std::string& jpeg) {
    std::int64_t total = 0;
    // Skips the two-byte start-of-image marker.
    size_t pos = 2;
    // Four bytes must remain, two for the marker and two for the length, so a truncated file ends
    // the loop without reading past its end. A byte other than 0xFF where a marker is due ends it
    // too.
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        unsigned marker = static_cast<unsigned char>(jpeg[pos + 1]);
        // 0xDA starts the scan; compressed picture data follows it, which cannot be walked as
        // segments.
        if (marker == 0xDA) break;
        // The length is big-endian and counts its own two bytes but not the marker's. Bytes 0x01
        // 0x02 give 258, so that segment occupies 260 bytes, which is what is added and skipped.
        size_t len = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) | static_cast<unsigned char>(jpeg[pos + 3]);
        if (marker >= 0xE0 && marker <= 0xEF) total += static_cast<std::int64_t>(len) + 2;
        pos += 2 + len;
    }
    return total;
}

// Returns the whole file, or an empty string if it cannot be opened; file_size throws first when
// the file is missing. After a short read the string is cut to the bytes received, so no padding
// zeros are counted as content.
std::string read_all(const fs::path& p) {
    std::string s(fs::file_size(p), '\0');
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return {};
    size_t got = std::fread(s.data(), 1, s.size(), f);
    std::fclose(f);
    s.resize(got);
    return s;
}

// Picture bytes of our outputs against a plain encode (quality 95, 4:2:0, no metadata) of the
// very pixels our pipeline produced.
std::pair<std::int64_t, std::int64_t> picture_bytes(const Corpus& c, const fs::path& out_sub) {
    std::int64_t ours = 0, plain = 0;
    for (const auto& name : c.photos) {
        std::string bytes = read_all(out_sub / name);
        ours += static_cast<std::int64_t>(bytes.size()) - app_segment_bytes(bytes);
        PhotoSource photo = open_photo((fs::path(c.photo_dir) / name).string());
        // The shorter side is brought to IMG_SIZE, whichever way the photo is turned: 1080 / 3024
        // is about 0.357, which takes 4032 to about 1440. The casts below drop the fraction.
        const double scale = std::stod(IMG_SIZE) / std::min(photo.width, photo.height);
        vips::VImage img = to_jpeg_pixels(upright_scaled(photo, static_cast<int>(photo.width * scale),
                                                         static_cast<int>(photo.height * scale)));
        VipsBlob* blob = img.jpegsave_buffer(
            vips::VImage::option()->set("Q", 95)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON)->set("strip", true));
        // The bytes are copied out before the blob is released, because the caller owns the blob
        // and its memory goes with the last reference.
        std::string ref(static_cast<const char*>(blob->area.data), blob->area.length);
        vips_area_unref(VIPS_AREA(blob));
        // Header segments are subtracted here as well, so both totals cover the same kind of bytes
        // even if the encoder still writes an APPn segment with strip on.
        plain += static_cast<std::int64_t>(ref.size()) - app_segment_bytes(ref);
    }
    return {ours, plain};
}

// Runs the full bench: the photo rounds first, then ImageMagick, the videos and the size
// comparison, then the tables, and last the separate sections. The later steps reuse the corpus
// and the folders left by the earlier ones, so the order matters.
int run_bench() {
    const fs::path root = ZELVO_BENCH_OUT;
    std::cout << "Making or finding the corpus under " << root << " ...\n" << std::flush;
    Corpus c = bench::make_corpus((root / "corpus").string(), PHOTOS, PHOTO_WIDTH, PHOTO_HEIGHT, VIDEOS);
    const int n = static_cast<int>(c.photos.size());
    const int all = cores();
    // Half the cores but at least one: 8 cores give 4 workers, 1 core still gives 1.
    const int workers = std::max(1, all / 2);
    std::int64_t in_bytes = 0;
    for (const auto& p : c.photos) in_bytes += static_cast<std::int64_t>(fs::file_size(fs::path(c.photo_dir) / p));

    // Warm the page cache so no tool pays for the first read.
    for (const auto& p : c.photos) (void)read_all(fs::path(c.photo_dir) / p);

    // vipsthumbnail: the files split into one batch per core, one single-threaded process per
    // batch (faster than eight threads each on eight cores), same size box, quality and chroma
    // subsampling, metadata kept.
    const fs::path vt_out = root / "run-vipsthumbnail";
    std::vector<std::vector<std::string>> vt_cmds(all);
    for (int i = 0; i < n; ++i) {
        // Photos are dealt out in turn, so batch sizes differ by at most one: 40 photos on 16
        // cores give eight batches of 3 and eight of 2. The first photo of a batch also sets up
        // its command.
        auto& cmd = vt_cmds[i % all];
        if (cmd.empty()) cmd = vipsthumbnail_command(vt_out);
        cmd.push_back((fs::path(c.photo_dir) / c.photos[i]).string());
    }
    // With more cores than photos some batches stay empty, and measure_tool would call front() on
    // them.
    vt_cmds.erase(std::remove_if(vt_cmds.begin(), vt_cmds.end(), [](auto& v) { return v.empty(); }), vt_cmds.end());

    // Interleaved rounds, each side first in turn, so that a change of the machine's load falls
    // on both sides of a round; the figure is the median of the rounds' ratios.
    const fs::path ours_out = root / "run-ours";
    std::vector<double> ours_secs, vt_secs_all, ratios;
    // Declared outside the loop because its seconds are replaced by the median afterwards and used
    // in the table.
    OursRun ours;
    long ours_peak_kb = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        double vt = 0;
        if (round % 2 == 0) {
            ours = measure_ours(c.photo_dir, ours_out, workers);
            vt = measure_tool_fresh(vt_cmds, all, vt_out);
        } else {
            vt = measure_tool_fresh(vt_cmds, all, vt_out);
            ours = measure_ours(c.photo_dir, ours_out, workers);
        }
        // One missing conversion ends the bench, since the ratio only means something when both
        // sides did all the photos.
        if (ours.failed) throw std::runtime_error(std::to_string(ours.failed) + " photos were not converted");
        // Memory is reported as the highest peak of all rounds, not as a median.
        ours_peak_kb = std::max(ours_peak_kb, ours.rss_kb);
        ours_secs.push_back(ours.seconds);
        vt_secs_all.push_back(vt);
        ratios.push_back(vt / ours.seconds);
    }
    ours.seconds = median(ours_secs);
    const double vt_secs = median(vt_secs_all);
    const fs::path ours_sub = ours_out / fs::path(c.photo_dir).filename();
    // Measures the last round's outputs only, as measure_ours empties the folder before each
    // round.
    const std::int64_t ours_bytes = tree_bytes(ours_out);

    // ImageMagick: one single-threaded process per photo, as many at a time as there are cores.
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    const fs::path im_out = root / "run-imagemagick";
    fs::remove_all(im_out);
    // convert does not create missing folders for its output file.
    fs::create_directories(im_out);
    const std::string convert = find_convert();
    std::vector<std::vector<std::string>> im_cmds;
    for (const auto& p : c.photos)
        im_cmds.push_back({convert, (fs::path(c.photo_dir) / p).string(), "-auto-orient", "-resize", "1440x1440",
                           "-filter", "Lanczos", "-quality", "95", "-sampling-factor", "4:2:0", (im_out / p).string()});
    // Timed once, outside the interleaved rounds, and later set against the median of our rounds.
    const double im_secs = measure_tool(im_cmds, all);

    // Videos: our path on the clips (1080p at 12 Mbit/s, so each is scaled to 720 and re-encoded).
    const fs::path vid_out = root / "run-videos";
    fs::remove_all(vid_out);
    auto t0 = Clock::now();
    // Runs inside this process, not in a child. A clip with another result is named on stderr and
    // the bench goes on.
    parallel(static_cast<int>(c.videos.size()), workers, [&](int i) {
        MediaResult r = process_file_task(job_for(c.video_dir, c.videos[i], vid_out.string()));
        if (r.status_code != TaskStatus::ResizedConverted) std::cerr << "video not converted: " << c.videos[i] << "\n";
    });
    const double vid_secs = seconds_since(t0);

    // Needs the photo outputs of the last round to be still in place under ours_sub.
    auto [pic_ours, pic_plain] = picture_bytes(c, ours_sub);

    const double ours_rate = n / ours.seconds, vt_rate = n / vt_secs, im_rate = n / im_secs;
    std::printf("\n%-44s %10s %12s\n", "run", "seconds", "photos/s");
    std::printf("%-44s %10.2f %12.2f\n", ("ours, " + std::to_string(workers) + " workers x " +
                                          std::to_string(vips_concurrency_get()) + " image threads").c_str(),
                ours.seconds, ours_rate);
    std::printf("%-44s %10.2f %12.2f\n", ("vipsthumbnail, " + std::to_string(vt_cmds.size()) + " processes").c_str(),
                vt_secs, vt_rate);
    std::printf("%-44s %10.2f %12.2f\n", ("ImageMagick convert, " + std::to_string(all) + " at a time").c_str(), im_secs,
                im_rate);
    std::printf("%-44s %10.2f %12.2f\n", ("our video path, " + std::to_string(c.videos.size()) + " clips 1080p 2 s").c_str(),
                vid_secs, c.videos.size() / vid_secs);
    std::printf("\n%-44s %12s\n", "bytes", "");
    std::printf("%-44s %12lld\n", "input photos", static_cast<long long>(in_bytes));
    std::printf("%-44s %12lld  (%.1f%% of the input)\n", "our outputs", static_cast<long long>(ours_bytes),
                100.0 * ours_bytes / in_bytes);
    std::printf("%-44s %12lld\n", "our picture data (metadata segments left out)", static_cast<long long>(pic_ours));
    // The quotient compares picture data alone: 1.000 means equal size, and less means our files
    // are smaller than the plain encode.
    std::printf("%-44s %12lld  (ours/plain %.3f)\n", "plain Q95 4:2:0 encode of the same pixels",
                static_cast<long long>(pic_plain), static_cast<double>(pic_ours) / pic_plain);
    std::printf("%-44s %12lld\n", "vipsthumbnail outputs", static_cast<long long>(tree_bytes(vt_out)));
    std::printf("%-44s %12lld\n", "ImageMagick outputs", static_cast<long long>(tree_bytes(im_out)));
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\nours against vipsthumbnail, each round (throughput ratio):");
    for (double r : ratios) std::printf(" %.2f", r);
    std::printf("\n%d photos %dx%d, %d cores, %d rounds, load average %.1f %.1f %.1f at the end\n", n, PHOTO_WIDTH,
                PHOTO_HEIGHT, all, ROUNDS, load[0], load[1], load[2]);
    std::printf("ratio_vs_vipsthumbnail=%.2f\n", median(ratios));
    std::printf("ratio_vs_imagemagick=%.2f\n", ours_rate / im_rate);
    // Rounds kilobytes up to whole megabytes: 2049 kB gives 3072 / 1024, so 3.
    std::printf("peak_rss_mb=%ld\n", (ours_peak_kb + 1023) / 1024);
    // The photo figures are already printed at this point. An exception in one of these sections
    // skips the ones after it and ends in main with exit code 1.
    heic_section(c, root);
    bench::measure_datefix(2000);
    exiftool_section();
    bench::measure_whole_run(c, root.string());
    bench::measure_run_overhead(c, root.string());
    bench::measure_small_gallery(root.string());
    bench::measure_pixel_bomb(root.string());
    bench::measure_heic_polyglot(root.string());
    bench::measure_second_run(root.string());
    bench::measure_tool_bounds(root.string());
    bench::measure_tagged_pictures(root.string());
    return 0;
}

}  // namespace

// Picks a mode by the first argument and the exact argument count; what matches no mode runs the
// full bench, so `--heic` with an extra argument does too. Some modes are children that the
// measuring functions start from this same program, the others run one section alone.
int main(int argc, char** argv) {
    try {
        // Comes before the choice of mode, so parent and child processes alike have the image
        // library ready.
        ensure_image_library();
        // The order of arguments is the one measure_ours passes: folder, output, workers,
        // extension. A worker count that is not a number makes stoi throw, which the handler below
        // reports.
        if (argc == 6 && std::string(argv[1]) == "--ours") return run_ours(argv[2], argv[3], std::stoi(argv[4]), argv[5]);
        if (argc == 4 && std::string(argv[1]) == "--pixel-bomb-child")
            return bench::run_pixel_bomb_child(argv[2], argv[3]);
        if (argc == 2 && std::string(argv[1]) == "--pixel-bomb") {
            bench::measure_pixel_bomb(ZELVO_BENCH_OUT);
            return 0;
        }
        if (argc == 5 && std::string(argv[1]) == "--tool-bounds-child")
            return bench::run_tool_bounds_child(argv[2], argv[3], argv[4]);
        if (argc == 2 && std::string(argv[1]) == "--tool-bounds") {
            bench::measure_tool_bounds(ZELVO_BENCH_OUT);
            return 0;
        }
        if (argc == 4 && std::string(argv[1]) == "--tagged-pictures-child")
            return bench::run_tagged_pictures_child(argv[2], argv[3]);
        if (argc == 2 && std::string(argv[1]) == "--tagged-pictures") {
            bench::measure_tagged_pictures(ZELVO_BENCH_OUT);
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--heic-polyglot") {
            bench::measure_heic_polyglot(ZELVO_BENCH_OUT);
            return 0;
        }
        // `--datefix` is the child mode with a count, while `--datefix-only` runs the whole
        // section with the same 2000 the full bench uses.
        if (argc == 3 && std::string(argv[1]) == "--datefix") return bench::run_datefix_child(std::stoi(argv[2]));
        if (argc == 2 && std::string(argv[1]) == "--datefix-only") {
            bench::measure_datefix(2000);
            return 0;
        }
        // The last argument is "1" for sessions; any other text means one process per call,
        // matching what measure_gallery sends.
        if (argc == 6 && std::string(argv[1]) == "--gallery")
            return run_gallery(argv[2], argv[3], std::stoi(argv[4]), std::string(argv[5]) == "1");
        if (argc == 2 && std::string(argv[1]) == "--exiftool") {
            exiftool_section();
            return 0;
        }
        if (argc == 5 && std::string(argv[1]) == "--overhead-child")
            return bench::run_overhead_child(argv[2], argv[3], argv[4]);
        if (argc == 2 && std::string(argv[1]) == "--overhead") {
            const fs::path root = ZELVO_BENCH_OUT;
            // The corpus is requested with the full bench's constants and the same folder, so this
            // section can also run on its own.
            bench::measure_run_overhead(bench::make_corpus((root / "corpus").string(), PHOTOS, PHOTO_WIDTH,
                                                           PHOTO_HEIGHT, VIDEOS),
                                        root.string());
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--second-run") {
            bench::measure_second_run(ZELVO_BENCH_OUT);
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--small-gallery") {
            bench::measure_small_gallery(ZELVO_BENCH_OUT);
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--heic") {
            const fs::path root = ZELVO_BENCH_OUT;
            heic_section(bench::make_corpus((root / "corpus").string(), PHOTOS, PHOTO_WIDTH, PHOTO_HEIGHT, VIDEOS), root);
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--whole-run") {
            const fs::path root = ZELVO_BENCH_OUT;
            bench::measure_whole_run(bench::make_corpus((root / "corpus").string(), PHOTOS, PHOTO_WIDTH, PHOTO_HEIGHT,
                                                        VIDEOS),
                                     root.string());
            return 0;
        }
        return run_bench();
    } catch (const std::exception& e) {
        // The non-zero exit code tells a parent bench that its child failed, and the message on
        // stderr becomes part of the parent's error. Exceptions from pool threads do not arrive
        // here.
        std::cerr << "zelvo_bench: " << e.what() << "\n";
        return 1;
    }
}
