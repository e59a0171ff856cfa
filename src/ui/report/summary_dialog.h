// The dialog that shows the report's summary when a run has ended and, on OK, saves the run log
// into the output folder.
#pragma once

#include <functional>
#include <string>

#include "base/constants.h"
#include "ui/report/report_text.h"
#include "ui/report/run_log_file.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class SummaryDialog {
public:
    // Opens the feedback form; by default in the browser after a check that it can be reached.
    using OpenFeedback = std::function<void(const std::string& url)>;

    // Builds and shows the modal window and returns at once; the caller waits with win.wait().
    SummaryDialog(const Widget& master, std::string display_text, std::string log_text, std::string output_folder,
                  std::string runtime_log_capture, const Palette& colors,
                  const SummaryHeadline& headline = summary_headline(false, false), OpenFeedback open_feedback = {});

    // Saves the run log unless "Do not save log file" is ticked, says how that went, and closes.
    void on_ok();
    void on_feedback();

    Toplevel win;
    Label lbl_title, lbl_message;
    TextBox textbox;
    Button btn_ok, btn_feedback;
    CheckBox chk_skip_save;
    BoolVar skip_save_var;

private:
    std::string log_text_, output_folder_, runtime_log_capture_;
    OpenFeedback open_feedback_;
};

// GUI thread. Shows the dialog over the main window and returns once it has been closed, by OK
// (the run log saved unless declined) or by its close box (nothing saved).
void show_summary_dialog(const std::string& display_text, const std::string& log_text,
                         const std::string& output_folder, const std::string& runtime_log_capture,
                         const Palette& colors, const SummaryHeadline& headline = summary_headline(false, false));

}  // namespace zelvo::ui
