// The report at the end of a run: its texts, the summary dialog and the saved run log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/constants.h"
#include "media/engine/folder_composition.h"
#include "run/run_host.h"
#include "run/run_stats.h"

namespace zelvo::ui {

struct SummaryHeadline;

// Everything the report reads of a finished run.
struct RunReportInput {
    run::RunStats s;
    std::int64_t total_in = 0;
    FolderComposition zelvo_stats_start;
    std::int64_t input_media_cnt = 0;
    std::int64_t input_media_sz = 0;
    std::int64_t input_unsupp_cnt = 0;
    std::int64_t input_unsupp_sz = 0;
    std::int64_t manual_fixed = 0;
    double manual_fix_time = 0;
    double manual_interaction_time = 0;

    double process_start_wall_clock = 0;  // seconds since the epoch
    double accumulated_idle_time = 0;     // seconds
    std::vector<std::string> unsupported_file_paths;
    std::vector<std::string> unsupported_log_list;
    std::vector<std::string> fallback_files_list;
    std::vector<std::string> unsupported_skipped_list;
    std::vector<std::string> left_out_list;  // media the duplicate-name answer left out (input paths)
    std::vector<std::string> unread_list;  // "{path}: {reason}" of every input entry not read
    std::vector<std::string> appeared_list;     // input entries that came during the run, not processed
    std::vector<std::string> vanished_outputs;  // outputs gone from the output folder during the run
    std::vector<std::string> changed_outputs;   // outputs of this run another program changed during it
    std::string runtime_log_capture;

    std::string output_folder;
    std::vector<std::string> input_folders;
    std::vector<std::string> failed_injection_files;
    bool cancel_requested = false;
    bool stopped_by_error = false;  // the run body ended by an internal error
    std::string zelvo_refusal;      // why the run could not use its ZelvoFolder and processed nothing
};

// What the report takes from the run's outcome: its figures, lists and how it ended. The times,
// the folders, the manual fixes and the captured log are the caller's to add.
RunReportInput report_input_from(const run::RunOutcome& outcome);

// GUI thread. Counts the output folder again, builds the report, shows the summary dialog and
// returns once it is closed (the run log saved from its OK button). Clearing the page's
// highlight before and showing the welcome page after are the caller's. `before_dialog` gets
// the summary's first two lines just before the dialog opens, for the window behind it.
void final_summary_standard(const RunReportInput& in, const Palette& colors,
                            const std::function<void(const SummaryHeadline&)>& before_dialog = {});

}  // namespace zelvo::ui
