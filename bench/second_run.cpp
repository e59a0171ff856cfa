/*
 * Prepares 10,000 dated photos, then runs the whole program over them twice into one output
 * folder. The first run fills the folder and isn't timed; the second, timed, should find every
 * photo already there. Afterwards the three parts of the run's closing check of its inputs are
 * timed on their own, over the same photos. Every stage compares its counts with the expected
 * 10,000 and throws on a difference, so a figure is printed only for work that was really done.
 */
#include "second_run.h"

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "base/helpers.h"
#include "bench_run.h"
#include "media/engine/input_walk.h"
#include "platform/process.h"
#include "run/end_check.h"

namespace zelvo::bench {

namespace fs = std::filesystem;

namespace {

constexpr int FOLDERS = 10, PER_FOLDER = 1000;

// 10 folders of 1,000 dated 64 x 48 JPEGs, each file its own bytes' copy of one photo.
fs::path make_photos(const fs::path& root) {
    const fs::path top = root / "second-run" / "DCIM";
    // The loops below create 9/999.jpg last, so its presence stands for a complete tree and the
    // photos are reused.
    const fs::path last = top / std::to_string(FOLDERS - 1) / (std::to_string(PER_FOLDER - 1) + ".jpg");
    if (fs::exists(last)) return top;
    // A partly built tree has to go first, since copy_file fails on a target that exists.
    fs::remove_all(top);
    fs::create_directories(top);
    // The model lies beside DCIM, not in it, so the runs and the walk over DCIM don't meet it as
    // an extra photo.
    const fs::path model = root / "second-run" / "model.jpg";
    vips::VImage::gaussnoise(64, 48).cast(VIPS_FORMAT_UCHAR).jpegsave(model.c_str());
    // The date is written once, before copying, so one exiftool process serves all 10,000 files.
    auto r = platform::run_process(EXIFTOOL_PATH(), {"-q", "-overwrite_original", "-DateTimeOriginal=2023:06:01 12:00:00",
                                                     model.string()});
    if (!r.ok()) throw std::runtime_error("exiftool failed: " + r.error + r.err);
    for (int f = 0; f < FOLDERS; ++f) {
        fs::create_directories(top / std::to_string(f));
        for (int i = 0; i < PER_FOLDER; ++i)
            fs::copy_file(model, top / std::to_string(f) / (std::to_string(i) + ".jpg"));
    }
    return top;
}

// One complete run with state of its own: nothing remembered or marked as failed in the first run
// reaches the second, which can learn of earlier work only from the disk.
run::RunOutcome run_once(const fs::path& in, const fs::path& out) {
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    AnsweringHost host("ignore");
    run::RunInputs inputs = bench_run_inputs({in.string()}, out.string());
    // The settings are copied, changed and put back as a new object, so those that
    // bench_run_inputs returned stay as they were.
    auto settings = std::make_shared<RunSettings>(*inputs.settings);
    settings->img_s = "as original";
    inputs.settings = settings;
    // Must agree with the "4 workers" in the printed heading.
    inputs.workers = 4;
    run::run_processing(inputs, state, host);
    return host.outcome;
}

// What the run's last look at its inputs adds over 10,000 files, in seconds: the paths its scan
// now records, a stat of each file against the state its job read, and the walk for entries that
// came during the run. The walk the scan makes anyway is done before the clock starts.
struct EndCheckTimes {
    double recorded = 0, stats = 0, walk = 0;
    double total() const { return recorded + stats + walk; }
};

// An untimed walk first gathers each path and file state; the three parts are then timed one after
// another from those lists, so the cost of gathering isn't in any figure.
EndCheckTimes time_end_check(const fs::path& in) {
    std::vector<std::string> met_paths;
    std::vector<std::pair<std::string, platform::FileState>> read;
    walk_input_folder(in.string(), [&](const std::string& folder, const std::vector<std::string>& files) {
        met_paths.push_back(folder);
        for (const auto& name : files) {
            std::string path = join_path(folder, name);
            met_paths.push_back(path);
            read.emplace_back(path, platform::file_state(path).value());
        }
        return true;
    });
    // A short list would make all three figures look better than they are.
    if (read.size() != static_cast<std::size_t>(FOLDERS * PER_FOLDER)) throw std::runtime_error("the walk missed photos");
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    EndCheckTimes t;
    auto t0 = Clock::now();
    run::MetEntries met;
    for (const auto& p : met_paths) met.insert(p);
    t.recorded = since(t0);
    t0 = Clock::now();
    std::size_t changed = 0;
    // Each result counts as 0 or 1, so the sum is the number of files that differ from their
    // recorded state.
    for (const auto& [path, state] : read) changed += run::changed_since(path, state);
    t.stats = since(t0);
    t0 = Clock::now();
    // Needs the complete set recorded above: a path missing from it would count as new.
    const auto appeared = run::entries_appeared({in.string()}, met);
    t.walk = since(t0);
    // Checked only after the last clock has stopped.
    if (changed != 0 || !appeared.empty()) throw std::runtime_error("the end check found changes where there are none");
    return t;
}

}  // namespace

void measure_second_run(const std::string& root) {
    const fs::path in = make_photos(root);
    const fs::path out = fs::path(root) / "second-run" / "out";
    // Without this, photos from an earlier benchmark would already be there and the first run
    // would have nothing to write.
    fs::remove_all(out);
    const run::RunOutcome first = run_once(in, out);
    // A photo counts as either copied directly or resized, so it is the sum of the two that must
    // reach 10,000.
    if (first.s.direct_copy_cnt + first.s.resized_cnt != FOLDERS * PER_FOLDER) throw std::runtime_error("the first run did not copy every photo");

    const auto t0 = std::chrono::steady_clock::now();
    const run::RunOutcome second = run_once(in, out);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (second.s.exist_cnt != FOLDERS * PER_FOLDER)
        throw std::runtime_error("the second run found " + std::to_string(second.s.exist_cnt) +
                                 " photos already done, not " + std::to_string(FOLDERS * PER_FOLDER));
    std::printf("\nsecond run over %d photos already in the output folder, 4 workers\n", FOLDERS * PER_FOLDER);
    std::printf("second_run_skip_10k_s=%.2f\n", secs);

    std::vector<EndCheckTimes> rounds;
    for (int i = 0; i < 5; ++i) rounds.push_back(time_end_check(in));
    // Sorting a copy keeps the rounds in the order they were measured, which is how they are
    // printed.
    std::vector<EndCheckTimes> sorted = rounds;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.total() < b.total(); });
    // With five rounds this is index 2, the third by total. The parts printed below come from that
    // same round, so they add up to the printed whole, which separate medians might not.
    const EndCheckTimes& mid = sorted[sorted.size() / 2];
    std::printf("\nthe run's last look at its %d inputs, seconds  median  each round\n", FOLDERS * PER_FOLDER);
    std::printf("%-44s %6.3f ", "whole", mid.total());
    for (const auto& r : rounds) std::printf(" %.3f", r.total());
    std::printf("\n%-44s %6.3f\n%-44s %6.3f\n%-44s %6.3f\n", "  the scan's paths recorded", mid.recorded,
                "  a stat of each file", mid.stats, "  the walk for entries that came meanwhile", mid.walk);
    std::printf("end_check_10k_s=%.3f\n", mid.total());
}

}  // namespace zelvo::bench
