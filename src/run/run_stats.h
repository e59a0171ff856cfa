// The counters of one run and the files its scan finds. Only the run thread writes them; the
// finishing step and the report read them after the run thread has handed them over.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace zelvo::run {

// One file found by the run's scan. The full path is `root` joined with `filename`.
struct ScannedFile {
    std::string top_folder;  // the input folder walked, exactly as the user chose it
    std::string root;        // the folder holding the file
    std::string filename;
};

struct RunStats {
    std::int64_t resized_cnt = 0;               // media converted or resized
    std::int64_t out_size_resized = 0;
    std::int64_t orig_size_resized = 0;
    std::int64_t direct_copy_cnt = 0;           // media copied unchanged
    std::int64_t out_size_direct = 0;
    std::int64_t orig_size_direct = 0;
    std::int64_t fallback_copy_cnt = 0;         // media copied after a failed conversion
    std::int64_t out_size_fallback = 0;
    std::int64_t orig_size_fallback = 0;
    std::int64_t exist_cnt = 0;                 // media whose output already existed
    std::int64_t skip_cnt = 0;                  // media skipped by setting or duplicate choice
    std::int64_t fail_cnt = 0;                  // media that failed
    std::int64_t meta_skip_cnt = 0;             // media left out for a missing capture date
    std::int64_t input_files_size = 0;          // bytes of every file the scan found
    std::int64_t injected_cnt = 0;              // copies dated from their file or folder names
    std::int64_t skipped_metadata_existed = 0;  // copies that needed no date
    std::int64_t unsupported_cnt = 0;           // media copies of a type without a date test
    std::int64_t unsupported_copy_cnt = 0;      // non-media files copied
    std::int64_t unsupported_exist_cnt = 0;     // non-media files whose output already existed
    // Non-media copies that failed. Kept apart from fail_cnt so that the media counts of the
    // report never take them in.
    std::int64_t unsupported_fail_cnt = 0;
    std::int64_t cancelled_cnt = 0;              // media jobs cancelled, or never started after the cancel
    std::int64_t unsupported_cancelled_cnt = 0;  // the same for non-media files
    // Entries of the inputs the run could not read: folders that cannot be listed or entered,
    // entries whose status cannot be read.
    std::int64_t unread_cnt = 0;
    // Entries the walk passed over with a line of their own: not regular files (pipes, sockets,
    // devices, dangling links), links to folders, links out of the input folders.
    std::int64_t skipped_entry_cnt = 0;
    // Files not processed because their output already existed and nothing shows it was made from
    // them (a record or its bytes may show it was made from another file); also counted among the
    // media or non-media failures.
    std::int64_t made_from_other_cnt = 0;
    std::int64_t meta_failed_cnt = 0;       // media written whose metadata step failed
    std::int64_t redated_existing_cnt = 0;  // existing outputs without a date that went to the date handling again
    // Outputs made again in place of the unfinished ones or the fall-back copies an earlier run left
    // (of an input since copied whole): counted among those converted or copied, but no new file
    // in the ZelvoFolder.
    std::int64_t remade_cnt = 0;
    // Media whose output already existed as an earlier run's fall-back copy: counted among those
    // whose output existed, and listed with the fall-back copies.
    std::int64_t fallback_exist_cnt = 0;
    // Files and folders under the inputs that the scan did not meet: they came during the run.
    std::int64_t appeared_cnt = 0;
    // Outputs this run published whose files the last look failed, still in the ZelvoFolder
    // (another program changed them, or they could not be removed): there, but in no count above.
    std::int64_t left_output_cnt = 0;
    std::int64_t unsupported_left_output_cnt = 0;
    // Outputs that stood for their files and were gone from the ZelvoFolder at the last look:
    // counted above, or in the count before the run, but no longer there.
    std::int64_t gone_output_cnt = 0;
    std::int64_t unsupported_gone_output_cnt = 0;
};

// Every counter, so that what one file added to a run's counters can be taken back whole.
inline constexpr std::int64_t RunStats::*RUN_COUNTERS[] = {
    &RunStats::resized_cnt,          &RunStats::out_size_resized,        &RunStats::orig_size_resized,
    &RunStats::direct_copy_cnt,      &RunStats::out_size_direct,         &RunStats::orig_size_direct,
    &RunStats::fallback_copy_cnt,    &RunStats::out_size_fallback,       &RunStats::orig_size_fallback,
    &RunStats::exist_cnt,            &RunStats::skip_cnt,                &RunStats::fail_cnt,
    &RunStats::meta_skip_cnt,        &RunStats::input_files_size,        &RunStats::injected_cnt,
    &RunStats::skipped_metadata_existed, &RunStats::unsupported_cnt,     &RunStats::unsupported_copy_cnt,
    &RunStats::unsupported_exist_cnt, &RunStats::unsupported_fail_cnt,   &RunStats::cancelled_cnt,
    &RunStats::unsupported_cancelled_cnt, &RunStats::unread_cnt,         &RunStats::skipped_entry_cnt,
    &RunStats::made_from_other_cnt,  &RunStats::meta_failed_cnt,         &RunStats::redated_existing_cnt,
    &RunStats::appeared_cnt,         &RunStats::left_output_cnt,         &RunStats::unsupported_left_output_cnt,
    &RunStats::gone_output_cnt,      &RunStats::unsupported_gone_output_cnt,
    &RunStats::remade_cnt,           &RunStats::fallback_exist_cnt,
};
static_assert(sizeof(RunStats) == std::size(RUN_COUNTERS) * sizeof(std::int64_t),
              "a counter of RunStats is missing from RUN_COUNTERS");

// Each counter of `a` less the same counter of `b`.
inline RunStats difference(const RunStats& a, const RunStats& b) {
    RunStats d = a;
    for (auto c : RUN_COUNTERS) d.*c -= b.*c;
    return d;
}

// Takes `part` away from `from`, counter by counter.
inline void take_away(RunStats& from, const RunStats& part) {
    for (auto c : RUN_COUNTERS) from.*c -= part.*c;
}

}  // namespace zelvo::run
