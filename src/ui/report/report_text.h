// The texts of the report at the end of a run, built from the run's figures alone: no window, no
// file system, no clock of its own.
#pragma once

#include <ctime>
#include <string>

#include "media/engine/folder_composition.h"
#include "ui/report/final_report.h"

namespace zelvo::ui {

struct ReportTexts {
    std::string popup_summary;  // what the summary dialog shows
    std::string full_summary;   // the summary followed by the checks and the file lists
};

// `zelvo_stats_end`: the output folder counted after the run; `now`: wall-clock seconds since the
// epoch when the report is built; `date_text`: that moment as local "%Y-%m-%d %H:%M:%S".
ReportTexts build_report_texts(const RunReportInput& in, const FolderComposition& zelvo_stats_end, double now,
                               const std::string& date_text);

// The report's two checks: every file found in the inputs ends in a count that says it was
// processed or left out by choice, and the output folder holds what the counts say it gained.
struct ReportChecks {
    bool inputs_ok = false;
    bool zelvo_ok = false;
};
ReportChecks report_checks(const RunReportInput& in, const FolderComposition& zelvo_stats_end);

// How a run ended, from the worst reason not to delete the phone's originals down to none.
enum class RunVerdict { StoppedByError, Cancelled, Errors, SkippedFiles, Complete };
// Errors: a file failed, was not read, could only be copied as it is, met an output made from
// another file, lost its dates or tags on the way, or came during the run; or either check of
// the report fails. SkippedFiles: files left out by the user's answers or settings, or entries
// passed over by the walk.
RunVerdict run_verdict(const RunReportInput& in, const FolderComposition& zelvo_stats_end);

// The two lines above the summary in the dialog. Only a run with every file in the output folder
// tells the user to replace the phone's media.
struct SummaryHeadline {
    std::string title;
    std::string message;
};
SummaryHeadline summary_headline(RunVerdict verdict);
// A run refused its ZelvoFolder is titled ZELVO_REFUSED_TITLE.
inline constexpr const char* ZELVO_REFUSED_TITLE = "Processing Stopped: The ZelvoFolder Cannot Be Used";
SummaryHeadline summary_headline(const RunReportInput& in, const FolderComposition& zelvo_stats_end);
SummaryHeadline summary_headline(bool cancelled, bool failures);

// What the run log file holds: the full report, a banner, then the captured log messages as they
// are. Line breaks are "\n" here; the file writer gives them the platform's form.
std::string run_log_content(const std::string& log_text, const std::string& runtime_log_capture);

// "Zelvorant_log_%Y%m%d_%H%M%S.txt" with the local time of `t`.
std::string run_log_file_name(std::time_t t);

// A moment as local time text in a strftime format.
std::string local_time_text(std::time_t t, const char* format);

}  // namespace zelvo::ui
