// The processing page: which input folder is worked on, the live log, the progress with its
// times and speed, Pause and Cancel. It starts the run thread when shown, answers the run's
// questions on the GUI thread, and ends the run with the manual date fixes and the report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "run/run_host.h"
#include "ui/shell/page.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

struct SummaryHeadline;

// Every record of the program logger as its bare message, for the saved run log.
class LogCaptureHandler : public log::Handler {
public:
    void emit(const log::Record& record) override;
    std::string text() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class Step4Progress : public Page {
public:
    Step4Progress(const Widget& parent, ZelvorantApp& controller);
    ~Step4Progress() override;

    bool has_on_show() const override { return true; }
    // Resets the page and the run state and starts the run thread.
    void on_show() override;
    void highlight_folder(const std::optional<std::string>& path);
    void cancel();
    // The window is closing while the run works: Pause and Cancel no longer act, and the status
    // line says what the close waits for.
    void on_closing() override;
    void toggle_pause();
    void tick_timer();
    void update_ui(const run::ProgressUpdate& u);
    void finish(run::RunOutcome outcome);

    // True while a run thread or the manual-fix thread is working.
    bool busy() const;
    run::RunState& state() { return *state_; }
    std::string captured_log() const { return string_handler->text(); }

    Label lbl_heading;
    Frame folder_area;
    ScrollableFrame folder_frame;
    TextBox log_box;
    Label lbl_status, lbl_time, lbl_details;
    ProgressBar progress;
    Button btn_pause, btn_cancel;
    std::shared_ptr<log::Handler> gui_handler;
    std::shared_ptr<LogCaptureHandler> string_handler;

private:
    class Host;
    void ask(const std::string& filename, const std::shared_ptr<run::AnswerHolder>& holder);
    void start_manual_fixes(run::RunOutcome outcome, std::vector<std::pair<std::string, std::string>> data,
                            double interaction);
    void report(const run::RunOutcome& outcome, std::int64_t mf, double mt, double it);
    // How the run ended, as the summary's first line says it.
    void show_ended(const SummaryHeadline& headline);
    void join_threads();
    // "Cancelling" or "Closing": the status line names the files still running until the run ends.
    void start_stopping(const std::string& what);
    void show_stopping();
    std::string stopping_text() const;
    // "Paused" while the run is held, with the files that run on; else the page's own heading.
    bool showing_pause() const;
    std::string heading_text() const;
    void show_heading();
    // The time left and speed from the last progress update, or nothing while the run is held
    // with no file running.
    void show_details();

    std::unique_ptr<run::RunState> state_;
    std::unique_ptr<Host> host_;
    std::map<std::string, std::pair<Frame, Label>> folder_labels_;
    std::thread run_thread_;
    std::thread manual_thread_;
    std::shared_ptr<std::atomic<bool>> run_active_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> manual_active_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::string> stopping_;
    bool heading_polling_ = false;
    bool finished_ = false;  // the run's end has been shown
    std::optional<run::ProgressUpdate> last_update_;
    std::string ended_heading_;  // the summary's first line once the run has ended
    double bar_at_end_ = 0;      // the bar as the pool stage left it
    std::uint64_t timer_chain_ = 0;
    std::uint64_t run_generation_ = 0;  // a newer run ends what an older one still posts
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::ui
