/*
 * Measures time and peak memory of process_file_task on two inputs that are small on disk and huge
 * once decoded. Each measure function makes its input if it is missing, empties the output folder
 * and calls process_in_child, which starts this program again; the child runs the task and prints
 * one line for the parent to parse. A fresh process per file is needed because the peak covers a
 * process's whole life.
 */
#include "pixel_bomb.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "media/engine/media_task.h"
#include "one_file_job.h"
#include "peak_memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/png_bomb.h"

namespace zelvo::bench {

namespace fs = std::filesystem;

// Returns 0 whatever the task's result was; status and fallback travel in the printed line. The
// memory is read after the task, when the peak includes it.
int run_pixel_bomb_child(const std::string& input, const std::string& out) {
    const FileJob job = one_file_job(input, out, "as original", "720");
    const auto t0 = std::chrono::steady_clock::now();
    const MediaResult r = process_file_task(job);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("seconds=%.3f status=%d fallback=%d rss_kb=%ld\n", secs, static_cast<int>(r.status_code),
                r.is_fallback ? 1 : 0, peak_rss_kb());
    return 0;
}

// One file processed in a child of this program, so that its peak memory is that file's alone.
struct ChildFigures {
    double secs = 0;
    bool fallback = false;
    long rss_kb = 0;
};

ChildFigures process_in_child(const fs::path& in, const fs::path& out) {
    auto self = platform::executable_path().value_or("zelvo_bench");
    auto r = platform::run_process(self, {"--pixel-bomb-child", in.string(), out.string()},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    ChildFigures f;
    int status = 0, fallback = 0;
    // Parsing starts at the first character, so the child must print nothing to standard output
    // before its line. All four values are required.
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf status=%d fallback=%d rss_kb=%ld", &f.secs, &status,
                               &fallback, &f.rss_kb) != 4)
        throw std::runtime_error("the child for " + in.filename().string() + " failed: " + r.out + r.err);
    f.fallback = fallback != 0;
    return f;
}

void measure_pixel_bomb(const std::string& root) {
    const fs::path dir = fs::path(root) / "pixel-bomb";
    const fs::path in = dir / "in" / "bomb.png";
    const fs::path out = dir / "out";
    fs::create_directories(in.parent_path());
    if (!fs::exists(in)) test::write_png_bomb(in, 60000, 60000, 6);
    // Only the output is cleared; the input is kept for later calls.
    fs::remove_all(out);
    const ChildFigures f = process_in_child(in, out);
    std::printf("\nPNG declaring 60000x60000 (%.1f MB, orientation 6), \"as original\": %.2f s, %s\n",
                static_cast<double>(fs::file_size(in)) / 1048576, f.secs,
                f.fallback ? "fall-back copy" : "decoded");
    // Rounds up to whole MB: 204801 kB gives 201. An unknown peak of -1 prints as 0.
    std::printf("pixel_bomb_peak_mb=%ld\n", (f.rss_kb + 1023) / 1024);
}

void measure_heic_polyglot(const std::string& root) {
    const fs::path dir = fs::path(root) / "heic-polyglot";
    const fs::path in = dir / "in" / "anim.heic";
    const fs::path out = dir / "out";
    fs::create_directories(in.parent_path());
    if (!fs::exists(in)) {
        const fs::path tmp = dir / "in" / "anim.png.part";
        // FFmpeg writes to a ".part" name, so an interrupted run leaves no anim.heic that the next
        // call would accept as complete. That name says nothing about the format, hence "-f apng";
        // "-y" overwrites a leftover part.
        auto made = platform::run_process(
            FFMPEG_PATH(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                            "color=c=black:size=2000x2000:rate=10", "-frames:v", "600", "-plays", "0", "-f", "apng",
                            "-y", tmp.string()});
        if (!made.ok()) throw std::runtime_error("ffmpeg cannot make the animation: " + made.err);
        // Gives the PNG data its .heic name, in one step as both paths share a folder.
        fs::rename(tmp, in);
    }
    fs::remove_all(out);
    const ChildFigures f = process_in_child(in, out);
    std::printf("\nAnimated PNG of 600 frames 2000x2000 named anim.heic (%.1f KB): %.2f s, %s\n",
                static_cast<double>(fs::file_size(in)) / 1024, f.secs, f.fallback ? "fall-back copy" : "processed");
    std::printf("heic_polyglot_peak_mb=%ld\n", (f.rss_kb + 1023) / 1024);
}

}  // namespace zelvo::bench
