/*
 * Measures the peak memory of a whole run over pictures that are tiny in pixels but carry huge XMP
 * blocks. The parent makes the pictures once, starts this program again as a child and reads the
 * child's line of results. The run gets a process of its own so that the memory used to make the
 * pictures doesn't count in its peak.
 */
#include "tagged_pictures.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "bench_run.h"
#include "peak_memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "run/run_processing.h"
#include "support/tagged_pictures.h"

namespace zelvo::bench {

namespace fs = std::filesystem;

namespace {

// Also the number of workers, so that there is one for each picture and all four can be in work at
// once.
constexpr int PICTURES = 4;
// 120 x 1,048,576 = 125,829,120 bytes for each picture.
constexpr std::size_t XMP_BYTES = std::size_t{120} << 20;

}  // namespace

int run_tagged_pictures_child(const std::string& gallery, const std::string& out) {
    run::RunInputs in = bench_run_inputs({gallery}, out);
    in.workers = PICTURES;
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    AnsweringHost host("ignore");
    const auto t0 = std::chrono::steady_clock::now();
    run::run_processing(in, state, host);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const run::RunStats& s = host.outcome.s;
    // The parent reads this line with a matching sscanf, so both formats must change together. The
    // peak is taken after the run, when it covers all of it.
    std::printf("seconds=%.3f fallbacks=%lld converted=%lld rss_kb=%ld\n", secs,
                static_cast<long long>(s.fallback_copy_cnt), static_cast<long long>(s.resized_cnt), peak_rss_kb());
    return 0;
}

void measure_tagged_pictures(const std::string& root) {
    const fs::path dir = fs::path(root) / "tagged-pictures";
    const fs::path in = dir / "in", out = dir / "out";
    if (!fs::exists(dir / "done")) {
        fs::remove_all(in);
        fs::create_directories(in);
        // Even numbers become PNG and odd ones TIFF, two of each.
        for (int i = 0; i < PICTURES; ++i)
            test::write_picture_with_xmp(in / ("IMG_" + std::to_string(i) + (i % 2 ? ".tif" : ".png")), XMP_BYTES);
        // Only the marker's existence matters, so it stays empty. If it can't be created, the next
        // call makes the pictures again.
        std::FILE* done = std::fopen((dir / "done").c_str(), "w");
        if (done) std::fclose(done);
    }
    fs::remove_all(out);
    fs::create_directories(out);
    auto self = platform::executable_path().value_or("zelvo_bench");
    // No memory limit, so the child's peak is measured and not cut off.
    auto r = platform::run_process(self, {"--tagged-pictures-child", in.string(), out.string()},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    double secs = 0;
    long long fallbacks = 0, converted = 0;
    long rss_kb = 0;
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf fallbacks=%lld converted=%lld rss_kb=%ld", &secs,
                               &fallbacks, &converted, &rss_kb) != 4)
        throw std::runtime_error("the run over the tagged pictures failed: " + r.out + r.err);
    fs::remove_all(out);
    std::printf("\n%d pictures of 64x64 whose XMP takes 120 MB (PNG, TIFF), %d workers: %.2f s, "
                "%lld fall-back copies, %lld converted\n",
                PICTURES, PICTURES, secs, fallbacks, converted);
    // Rounds up to whole megabytes: 1,025 KB gives 2.
    std::printf("tagged_pictures_peak_mb=%ld\n", (rss_kb + 1023) / 1024);
}

}  // namespace zelvo::bench
