/*
 * Compares the time of a whole run with that of its per-file tasks alone, over the same gallery.
 * measure_run_overhead prepares the gallery, reads it through once and starts ten children one
 * after another, five for each side; a child goes to run_side or bare_side and prints one line,
 * which measure parses. The ratio means something only if both sides did equal work, so written
 * file names, file counts and questions are compared before anything is reported.
 */
#include "run_overhead.h"

#include "bench_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/constants.h"
#include "media/engine/media_task.h"
#include "media/engine/unsupported_task.h"
#include "peak_memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "run/run_host.h"
#include "run/run_processing.h"
#include "run/worker_pool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace zelvo::bench {

namespace {

// Odd, so that the median is a real middle value.
constexpr int ROUNDS = 5;

run::RunInputs inputs(const std::string& gallery, const std::string& out) { return bench_run_inputs({gallery}, out); }

// The clock covers all of run_processing, its scan included. The outcome is read as soon as that
// call returns, so the run must have posted its finish by then.
int run_side(const run::RunInputs& in) {
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    // "ignore": the run injects no date, as the bare tasks cannot, so both sides do the same work.
    AnsweringHost host("ignore");
    const auto t0 = Clock::now();
    run::run_processing(in, state, host);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const run::RunStats& st = host.outcome.s;
    // bare_side prints the same five fields in the same order, because one sscanf in measure reads
    // both.
    std::printf("seconds=%.4f files=%lld failed=%lld questions=%d rss_kb=%ld\n", secs,
                static_cast<long long>(host.outcome.total_in),
                static_cast<long long>(st.fail_cnt + st.unsupported_fail_cnt), host.questions, peak_rss_kb());
    return 0;
}

// The same files as the run hands them to its pool (media files, then the others, in scan
// order), each to its per-file task on a plain queue of as many workers; nothing else.
int bare_side(const run::RunInputs& in) {
    std::atomic<bool> cancel{false}, paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state(cancel, paused, remembered, failed);
    AnsweringHost host("ignore");
    run::RunOutcome walked;
    // Scanned before the clock starts: the bare side needs the list, but the time for finding the
    // files counts only against the whole run.
    const run::ScanLists lists = run::scan_inputs(in, state, host, walked);
    // The flag is true for media files and selects the task in the worker loop.
    std::vector<std::pair<bool, run::ScannedFile>> files;
    for (const auto& f : lists.valid_data) files.emplace_back(true, f);
    for (const auto& f : lists.unsupported_data) files.emplace_back(false, f);
    const std::function<bool()> no_cancel = [] { return false; };

    std::atomic<int> next{0}, bad{0}, questions{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < run::default_pool_size(); ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker. Every worker takes one
            // index past the end before it stops, so 40 files and 8 workers leave next at 48.
            for (int i; (i = next++) < static_cast<int>(files.size());) {
                const auto& [media, sf] = files[i];
                const FileJob job{sf.top_folder, sf.root, sf.filename, *in.settings, in.output_folder, no_cancel};
                if (media) {
                    const MediaResult r = process_file_task(job);
                    if (r.status_code == TaskStatus::Failed) ++bad;
                    // Counted where the task asks for a manual check, to be set against the
                    // questions the host was asked on the other side.
                    if (r.need_manual_check) ++questions;
                } else if (process_unsupported_task(job).status_code == TaskStatus::Failed) {
                    ++bad;
                }
            }
        });
    // The workers use this function's locals by reference, so they must all be joined before the
    // clock and the counters are read and before it returns.
    for (auto& t : pool) t.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("seconds=%.4f files=%zu failed=%d questions=%d rss_kb=%ld\n", secs, files.size(), bad.load(),
                questions.load(), peak_rss_kb());
    return 0;
}

// The figures from one child's line; rss_kb is -1 if the child could not read its peak.
struct Side {
    double seconds = 0;
    long long files = 0, failed = 0;
    int questions = 0;
    long rss_kb = 0;
};

// Runs one side in a fresh child with an empty output folder, so no round finds files from the one
// before. The last round's output stays on disk for the comparison of the trees.
Side measure(const char* side, const std::string& gallery, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    auto self = platform::executable_path().value_or("zelvo_bench");
    auto r = platform::run_process(self, {"--overhead-child", side, gallery, out.string()},
                                   {.memory_limit = platform::NO_MEMORY_LIMIT});
    Side s;
    if (!r.ok() || std::sscanf(r.out.c_str(), "seconds=%lf files=%lld failed=%lld questions=%d rss_kb=%ld", &s.seconds,
                               &s.files, &s.failed, &s.questions, &s.rss_kb) != 5)
        throw std::runtime_error(std::string("the ") + side + " side failed: " + r.out + r.err);
    // A failed file may take less time than a processed one, so a single failure ends the
    // benchmark instead of bending the ratio.
    if (s.failed) throw std::runtime_error(std::string("the ") + side + " side failed " + std::to_string(s.failed) + " files");
    return s;
}

// Paths relative to `dir`, so that two output folders can be compared. Names count, contents do
// not.
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Reads every file once and drops the data, which leaves it in the system's file cache; otherwise
// the first child would also pay for the disk.
void warm(const fs::path& dir) {
    std::vector<char> buf(1 << 20);
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            if (FILE* f = std::fopen(e.path().c_str(), "rb")) {
                // A short read ends the loop. A file of exactly 1 MiB fills the buffer once and
                // then reads 0 bytes.
                while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {
                }
                std::fclose(f);
            }
}

}  // namespace

// Any side other than "run" is taken as the bare one.
int run_overhead_child(const std::string& side, const std::string& gallery, const std::string& out) {
    const run::RunInputs in = inputs(gallery, out);
    return side == "run" ? run_side(in) : bare_side(in);
}

void measure_run_overhead(const Corpus& c, const std::string& root) {
    RunGalleryCounts counts;
    const std::string gallery = make_run_gallery(c, (fs::path(root) / "corpus").string(), counts);
    warm(gallery);
    const fs::path run_out = fs::path(root) / "run-overhead-run", bare_out = fs::path(root) / "run-overhead-bare";

    // Interleaved, each side first in turn, so that a change of the machine's load falls on both
    // sides of a round; the figure is the median of the rounds' ratios.
    std::vector<Side> runs, bares;
    for (int round = 0; round < ROUNDS; ++round) {
        // Rounds 0, 2 and 4 start with the run, 1 and 3 with the bare tasks. Both vectors grow by
        // one each round, so equal indexes belong to the same round.
        if (round % 2 == 0) {
            runs.push_back(measure("run", gallery, run_out));
            bares.push_back(measure("bare", gallery, bare_out));
        } else {
            bares.push_back(measure("bare", gallery, bare_out));
            runs.push_back(measure("run", gallery, run_out));
        }
    }
    // Compares what the last round left, since measure empties the folders each time.
    if (tree(run_out) != tree(bare_out)) throw std::runtime_error("the run and the bare tasks wrote different files");
    if (runs[0].files != bares[0].files || runs[0].questions != bares[0].questions)
        throw std::runtime_error("the run and the bare tasks saw different files or questions");

    // Takes a copy because it sorts, and needs at least one value. Ratios of 1.10, 1.30, 1.05,
    // 1.08 and 1.12 give 1.10, so one disturbed round does not move the figure.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ratios;
    for (int i = 0; i < ROUNDS; ++i) ratios.push_back(runs[i].seconds / bares[i].seconds);
    auto seconds = [&](const std::vector<Side>& v) {
        std::vector<double> s;
        for (const auto& x : v) s.push_back(x.seconds);
        return median(s);
    };
    // The highest peak of the rounds, not the median, in kB.
    auto peak = [](const std::vector<Side>& v) {
        return std::max_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.rss_kb < b.rss_kb; })->rss_kb;
    };
    auto line = [&](const char* label, const std::vector<Side>& v) {
        std::printf("%-32s %8.2f ", label, seconds(v));
        for (const auto& s : v) std::printf(" %5.2f", s.seconds);
        std::printf(" %8ld\n", (peak(v) + 1023) / 1024);
    };
    std::printf("\n%-32s %8s  %-29s %8s\n", "whole run against bare tasks", "median s", "each round", "peak MB");
    line("whole run (run_processing)", runs);
    line("bare per-file tasks", bares);
    // This is the median of the rounds' ratios, which can differ from the quotient of the two
    // medians printed above it.
    std::printf("%-32s %8.2f ", "ratio", median(ratios));
    for (double r : ratios) std::printf(" %5.2f", r);
    std::printf("\n");
    // Stays at zero if getloadavg cannot supply the values.
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%lld files (%d JPEG 12 MP dated, %d JPEG undated, %d HEIC 12 MP, %d videos, %d other), "
                "%d questions answered \"ignore\", %d workers, load average %.1f at the end\n",
                runs[0].files, counts.dated_jpeg, counts.undated_jpeg, counts.heic, counts.videos, counts.other,
                runs[0].questions, run::default_pool_size(), load[0]);
    std::printf("run_overhead=%.2f\n", median(ratios));
    std::printf("run_peak_rss_mb=%ld\n", (peak(runs) + 1023) / 1024);
}

}  // namespace zelvo::bench
