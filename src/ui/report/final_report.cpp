#include "ui/report/final_report.h"

#include <chrono>
#include <ctime>

#include "ui/report/report_text.h"
#include "ui/report/summary_dialog.h"

namespace zelvo::ui {

void final_summary_standard(const RunReportInput& in, const Palette& colors) {
    // Walks the whole output tree on the GUI thread: the window waits until it is done.
    const FolderComposition zelvo_stats_end = scan_folder_composition(in.output_folder);
    const auto now = std::chrono::system_clock::now();
    const double now_s = std::chrono::duration<double>(now.time_since_epoch()).count();
    const std::string date_text = local_time_text(std::chrono::system_clock::to_time_t(now), "%Y-%m-%d %H:%M:%S");
    const ReportTexts texts = build_report_texts(in, zelvo_stats_end, now_s, date_text);
    show_summary_dialog(texts.popup_summary, texts.full_summary, in.output_folder, in.runtime_log_capture, colors,
                        summary_headline(in));
}

}  // namespace zelvo::ui
