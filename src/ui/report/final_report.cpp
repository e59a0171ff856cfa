/*
 * Carries a run's outcome into the report's input, and presents the closing report from such an
 * input. The presenting step counts the output folder first and builds both the texts and the
 * headline from that one count, so they describe the same state. The dialog comes last, after the
 * caller's hook has had the headline.
 */
#include "ui/report/final_report.h"

#include <chrono>
#include <ctime>

#include "ui/report/report_text.h"
#include "ui/report/summary_dialog.h"

namespace zelvo::ui {

RunReportInput report_input_from(const run::RunOutcome& o) {
    // Fields not set below keep their defaults. A start time left at 0 would make the total time
    // run from the epoch.
    RunReportInput in;
    in.s = o.s;
    in.total_in = o.total_in;
    in.zelvo_stats_start = o.zelvo_stats_start;
    in.input_media_cnt = o.input_media_cnt;
    in.input_media_sz = o.input_media_sz;
    in.input_unsupp_cnt = o.input_unsupp_cnt;
    in.input_unsupp_sz = o.input_unsupp_sz;
    in.unsupported_file_paths = o.unsupported_file_paths;
    in.unsupported_log_list = o.unsupported_log_list;
    in.fallback_files_list = o.fallback_files_list;
    in.unsupported_skipped_list = o.unsupported_skipped_list;
    in.left_out_list = o.left_out_list;
    in.unread_list = o.unread_list;
    in.appeared_list = o.appeared_list;
    in.vanished_outputs = o.vanished_outputs;
    in.changed_outputs = o.changed_outputs;
    in.cancel_requested = o.cancelled;
    in.stopped_by_error = o.stopped_by_error;
    in.zelvo_refusal = o.zelvo_refusal;
    return in;
}

void final_summary_standard(const RunReportInput& in, const Palette& colors,
                            const std::function<void(const SummaryHeadline&)>& before_dialog) {
    // Walks the whole output tree on the GUI thread: the window waits until it is done.
    const FolderComposition zelvo_stats_end = scan_folder_composition(in.output_folder);
    // One clock reading serves both the elapsed time and the printed date. It follows the scan, so
    // the scan's own time counts in the total.
    const auto now = std::chrono::system_clock::now();
    const double now_s = std::chrono::duration<double>(now.time_since_epoch()).count();
    const std::string date_text = local_time_text(std::chrono::system_clock::to_time_t(now), "%Y-%m-%d %H:%M:%S");
    const ReportTexts texts = build_report_texts(in, zelvo_stats_end, now_s, date_text);
    const SummaryHeadline headline = summary_headline(in, zelvo_stats_end);
    // Calling an empty std::function would throw, and the default argument is empty.
    if (before_dialog) before_dialog(headline);
    show_summary_dialog(texts.popup_summary, texts.full_summary, in.output_folder, in.runtime_log_capture, colors,
                        headline);
}

}  // namespace zelvo::ui
