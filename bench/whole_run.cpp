/*
 * Builds a phone-like folder tree from the corpus, sends it through run::run_processing with a
 * host object standing in for the user, and prints the time and the counters. make_gallery returns
 * the top folders, bench_run_inputs turns them and the output folder into the run's inputs, and
 * the results come back through host.outcome and the failed list. The gallery is kept between
 * calls, while the output folder is emptied before each run. Only the run itself lies between the
 * two clock readings.
 */
#include "whole_run.h"

#include "bench_run.h"

#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/constants.h"
#include "run/run_host.h"
#include "run/run_processing.h"
#include "run/worker_pool.h"

namespace fs = std::filesystem;

namespace zelvo::bench {

namespace {

void write_text(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// A phone gallery: the corpus photos and clips in DCIM/Camera, smaller photos without any
// metadata in a messenger folder and a dated trip folder, and a few other files.
std::vector<std::string> make_gallery(const Corpus& c, const fs::path& g) {
    const fs::path camera = g / "DCIM" / "Camera";
    const fs::path messenger = g / "WhatsApp" / "Media" / "WhatsApp Images";
    const fs::path trip = g / "Pictures" / "Trip 2019-07-14";
    // The marker is written last, so a build that was interrupted has none and the next call
    // starts over. The leftovers must go first, because copy_file throws when the target already
    // exists.
    if (!fs::exists(g / ".complete")) {
        fs::remove_all(g);
        fs::create_directories(camera);
        fs::create_directories(messenger);
        fs::create_directories(trip);
        for (const auto& p : c.photos) fs::copy_file(fs::path(c.photo_dir) / p, camera / p);
        for (const auto& v : c.videos) fs::copy_file(fs::path(c.video_dir) / v, camera / v);
        for (std::size_t i = 0; i < c.photos.size(); ++i) {
            vips::VImage small = vips::VImage::thumbnail((fs::path(c.photo_dir) / c.photos[i]).c_str(), 1600);
            // Odd indices go to the messenger folder and even ones to the trip folder: photo 0
            // becomes "photo 0.jpg", photo 1 becomes "IMG-20190101-WA0001.jpg".
            const fs::path dst = i % 2 ? messenger / ("IMG-20190" + std::to_string(100 + i) + "-WA0001.jpg")
                                       : trip / ("photo " + std::to_string(i) + ".jpg");
            // strip drops the EXIF block, so these copies carry no capture date inside the file.
            small.jpegsave(dst.c_str(), vips::VImage::option()->set("Q", 85)->set("strip", true));
        }
        for (int i = 0; i < 10; ++i) write_text(g / "Documents" / ("note " + std::to_string(i) + ".txt"), std::string(4096, 'n'));
        write_text(camera / ".thumbnails" / "thumbs.db", "x");
        write_text(g / ".complete", "");
    }
    // The marker lies directly in the gallery folder, outside these four, so it is not part of the
    // input.
    return {(g / "DCIM").string(), (g / "Documents").string(), (g / "Pictures").string(), (g / "WhatsApp").string()};
}

}  // namespace

void measure_whole_run(const Corpus& c, const std::string& root) {
    const fs::path g = fs::path(root) / "gallery";
    const fs::path out = fs::path(root) / "run-whole";
    fs::remove_all(out);
    fs::create_directories(out);
    const run::RunInputs in = bench_run_inputs(make_gallery(c, g), out.string());

    // Declared ahead of the state built from them, so they are destroyed after it.
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    AnsweringHost host("inject");
    const auto t0 = std::chrono::steady_clock::now();
    run::run_processing(in, state, host);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const run::RunStats& st = host.outcome.s;
    const std::int64_t files = host.outcome.total_in;
    std::printf("\n%-44s %10s %12s %12s\n", "whole run without a window", "seconds", "files/s", "MB/s");
    // The size is divided by 1048576, so MB here means 1024 * 1024 bytes.
    std::printf("%-44s %10.2f %12.2f %12.2f\n",
                ("gallery, " + std::to_string(files) + " files, " + std::to_string(run::default_pool_size()) + " workers")
                    .c_str(),
                secs, files / secs, st.input_files_size / 1048576.0 / secs);
    std::printf("converted %lld, copied %lld, fall-back %lld, failed %lld, dates injected %lld, questions %d, "
                "still without a date %zu, non-media copied %lld\n",
                static_cast<long long>(st.resized_cnt), static_cast<long long>(st.direct_copy_cnt),
                static_cast<long long>(st.fallback_copy_cnt), static_cast<long long>(st.fail_cnt),
                static_cast<long long>(st.injected_cnt), host.questions, failed.size(),
                static_cast<long long>(st.unsupported_copy_cnt));
    std::printf("whole_run_files_per_s=%.2f\n", files / secs);
}

}  // namespace zelvo::bench
