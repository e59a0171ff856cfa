/*
 * Runs the per-file task on four built files that cost far more to read than their size suggests,
 * and reports the highest memory peak. Each file gets a fresh child process, because peak figures
 * only ever grow within a process and one case would hide the next. The child prints its own peak
 * and that of its tools in one line, which the parent parses into a table row.
 */
#include "tool_bounds.h"

#include <sys/resource.h>

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "media/engine/media_task.h"
#include "one_file_job.h"
#include "peak_memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/hostile_videos.h"

namespace zelvo::bench {

namespace fs = std::filesystem;

int run_tool_bounds_child(const std::string& input, const std::string& out, const std::string& vid_s) {
    const FileJob job = one_file_job(input, out, "1080", vid_s);
    const auto t0 = std::chrono::steady_clock::now();
    const MediaResult r = process_file_task(job);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // For children, ru_maxrss is the peak of the largest single process that has ended and been
    // waited for, not a sum, so it must be read after the task returns.
    rusage tools{};
    getrusage(RUSAGE_CHILDREN, &tools);
    std::printf("seconds=%.3f status=%d fallback=%d rss_kb=%ld tools_kb=%ld\n", secs, static_cast<int>(r.status_code),
                r.is_fallback ? 1 : 0, peak_rss_kb(), static_cast<long>(tools.ru_maxrss));
    return 0;
}

void measure_tool_bounds(const std::string& root) {
    const fs::path dir = fs::path(root) / "tool-bounds";
    // A file's name, its label in the table and the function that writes it; the function is
    // called only if the file isn't there yet.
    struct Case {
        std::string name;
        std::string what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"index.mp4", "MP4, 2 tracks of 40 M samples",
         [](const fs::path& p) { test::write_huge_index_mp4(p, 2, 40'000'000); }},
        {"hidden.heic", "HEIF 64x48 + 16000x16000 movie frame",
         [](const fs::path& p) {
             // The small photo has to be written first, as the movie track is then appended to
             // that same file.
             vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)).heifsave(p.c_str());
             test::append_movie_track(p, test::black_jpeg(16000, 16000), 16000, 16000);
         }},
        {"frames.mov", "MOV, 2000 samples of one 16000x16000",
         [](const fs::path& p) { test::write_one_frame_movie(p, test::black_jpeg(16000, 16000), 16000, 16000, 2000); }},
        {"noise.mov", "MOV, 4 M samples of noise",
         [](const fs::path& p) { test::write_noise_movie(p, 4'000'000, 4); }},
    };
    std::printf("\n%-40s %10s %9s %9s %9s  %s\n", "hostile file", "size", "seconds", "tools MB", "ours MB", "outcome");
    long worst_kb = 0;
    for (const Case& c : cases) {
        const fs::path in = dir / "in" / c.name;
        const fs::path out = dir / "out";
        fs::create_directories(in.parent_path());
        if (!fs::exists(in)) c.make(in);
        // Each case starts without the previous one's output.
        fs::remove_all(out);
        auto self = platform::executable_path().value_or("zelvo_bench");
        auto r = platform::run_process(self, {"--tool-bounds-child", in.string(), out.string(), "720"},
                                       {.memory_limit = platform::NO_MEMORY_LIMIT});
        double secs = 0;
        int status = 0, fallback = 0;
        long rss_kb = 0, tools_kb = 0;
        // All five values must be read, in the order the child prints them; otherwise the whole
        // measurement stops with the child's output in the message.
        if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf status=%d fallback=%d rss_kb=%ld tools_kb=%ld", &secs,
                                   &status, &fallback, &rss_kb, &tools_kb) != 5)
            throw std::runtime_error("the child for " + c.name + " failed: " + r.out + r.err);
        // The largest single peak over all cases: tools at 300,000 KB and the program at 200,000
        // count as 300,000, not 500,000.
        worst_kb = std::max({worst_kb, rss_kb, tools_kb});
        // A fall-back is tested before the status, so such a copy is labelled as one whatever its
        // status code. Memory is rounded up to whole megabytes.
        std::printf("%-40s %10lld %9.2f %9ld %9ld  %s\n", c.what.c_str(), static_cast<long long>(fs::file_size(in)),
                    secs, (tools_kb + 1023) / 1024, (rss_kb + 1023) / 1024,
                    fallback ? "fall-back copy"
                    : status == 2 ? "copied"
                    : status == 3 ? "converted"
                                  : "other");
    }
    std::printf("tool_memory_ceiling_peak_mb=%ld\n", (worst_kb + 1023) / 1024);
}

}  // namespace zelvo::bench
