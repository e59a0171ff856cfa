/*
 * Runs one processing job from a page of the window: a worker thread does the work while the GUI
 * thread owns the widgets. The worker reaches the page through Host, whose calls are posted to the
 * GUI thread and dropped there once the page is gone or a later run has begun. Cancel and pause go
 * the other way, as flags in the app object. When the run ends, finish() offers the manual date
 * repairs, writes them on a second thread if there are answers, and report() shows the summary and
 * leaves the page. Both threads must be joined before the state they point to is replaced or
 * destroyed.
 */
#include "ui/run/step4_progress.h"

#include <chrono>
#include <ctime>

#include "ui/shell/gui_handler.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "run/manual_fixes.h"
#include "run/progress_texts.h"
#include "run/run_processing.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/post.h"
#include "media/engine/output_layout.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"
#include "ui/review/manual_fix_dialog.h"
#include "ui/review/date_fix_rows.h"
#include "ui/review/missing_date_dialog.h"
#include "ui/shell/page_factories.h"
#include "ui/shell/tooltip.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::ui {

namespace {

const std::string RULE(60, '=');
const char* const CANCEL_TITLE = "Zelvorant: Confirm Cancellation";
const char* const CANCEL_MESSAGE =
    "Are you sure you want to stop the processing?\n\nFiles being processed now are stopped and left out. "
    "Files already processed will remain in your ZelvoFolder.";
// How often the status line counts the files a cancel or a close still waits for, and the
// heading those a pause lets finish.
constexpr int STOPPING_POLL_MS = 200;
const char* const HEADING = "Processing...";
const std::string FOLDER_MARK = "\xF0\x9F\x93\x81 ";

// A folder label's text "📁 name", its name shortened in the middle with "…" until the whole
// fits into `width` pixels of the label.
std::string fitted_name(const Label& label, const std::string& whole, int width) {
    // A width of 1 or less is no real room, as Tk gives a window that is not laid out yet, so the
    // full name stays until a later resize brings a usable width.
    if (width <= 1) return whole;
    tk::Interp& in = label.interp();
    const tk::Obj font = text_font(label);
    // The text passed in must begin with FOLDER_MARK, because that many bytes are cut off here.
    // Only the name is shortened; the mark is put back and measured with each candidate, so its
    // width counts towards the limit.
    const std::string name = whole.substr(FOLDER_MARK.size());
    return FOLDER_MARK + shorten_middle(name, 0, [&](std::string_view t) {
               return tk::measure_text(in, font, tk::display_text(FOLDER_MARK + std::string(t))) <= width;
           });
}

// Local date and time for the log's opening line. The format gives 19 characters for a four-digit
// year, which fits the 32-byte buffer with its terminator.
std::string local_time_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of the POSIX
    // one below. Both fill the caller's own struct, unlike plain localtime, whose shared buffer
    // another thread could overwrite.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Seconds on a clock that never jumps when the system time is changed. Only differences between
// two calls mean anything, so it serves for durations and not for times of day.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `fn` on the GUI thread while the page still exists.
void post_to_page(const std::weak_ptr<bool>& alive, std::function<void()> fn) {
    // The flag is checked when the posted function runs, not when it is posted, since the page can
    // be destroyed in between. Destruction and this check both happen on the GUI thread, so the
    // page cannot vanish between the check and the call.
    tk::post_to_gui([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    });
}

}  // namespace

// ---- LogCaptureHandler

void LogCaptureHandler::emit(const log::Record& record) {
    // Worker threads may log while the GUI thread reads or clears the text, so all three methods
    // take the same mutex. Each message is stored with a line break after it.
    std::lock_guard lock(mutex_);
    text_ += record.message;
    text_ += '\n';
}
std::string LogCaptureHandler::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}
void LogCaptureHandler::clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
}

// ---- The run's way to the page

class Step4Progress::Host : public run::RunHost {
public:
    // The generation is fixed for the life of the Host. Each run gets a new Host with a new
    // number, which lets late messages of an earlier run be told from those of the current one.
    Host(Step4Progress& page, std::weak_ptr<bool> alive, std::uint64_t generation)
        : page_(page), alive_(std::move(alive)), generation_(generation) {}

    void post_status(const std::string& text) override {
        // The closures here capture the page pointer rather than this Host, because on_show()
        // replaces the Host while posts of the earlier run may still be queued.
        Step4Progress* p = &page_;
        post([p, text] { p->lbl_status.set_text(text); });
    }
    void post_timer_start() override {
        Step4Progress* p = &page_;
        post([p] {
            // Raising the chain number retires a tick still pending from an earlier start, so two
            // timers never run side by side. With the number going from 4 to 5, the tick that
            // captured 4 finds a mismatch and does not continue.
            ++p->timer_chain_;
            p->tick_timer();
        });
    }
    void post_progress(const run::ProgressUpdate& u) override {
        Step4Progress* p = &page_;
        post([p, u] { p->update_ui(u); });
    }
    void post_highlight(const std::string& folder) override {
        Step4Progress* p = &page_;
        post([p, folder] { p->highlight_folder(folder); });
    }
    void post_question(const std::string& output_path, std::shared_ptr<run::AnswerHolder> holder) override {
        // Whatever becomes of the post, the run gets an answer: a question that is never shown
        // answers "ignore".
        // Built in place: a temporary copy would answer "ignore" as it went.
        struct FailOnDrop {
            explicit FailOnDrop(std::shared_ptr<run::AnswerHolder> holder) : h(std::move(holder)) {}
            FailOnDrop(const FailOnDrop&) = delete;
            FailOnDrop& operator=(const FailOnDrop&) = delete;
            ~FailOnDrop() { h->fail(); }
            std::shared_ptr<run::AnswerHolder> h;
        };
        // The guard is shared by the copies of the posted closure, and fail() runs when the last
        // copy goes. That covers a post dropped because the page or the run is gone; it also runs
        // after ask() has already set an answer.
        auto guard = std::make_shared<FailOnDrop>(holder);
        Step4Progress* p = &page_;
        post([p, output_path, guard] { p->ask(output_path, guard->h); });
    }
    void post_finish(run::RunOutcome outcome) override {
        Step4Progress* p = &page_;
        // std::function needs a closure that can be copied, so the outcome travels behind a shared
        // pointer. The closure runs once, which is why finish() may move the outcome out of it.
        auto shared = std::make_shared<run::RunOutcome>(std::move(outcome));
        post([p, shared] { p->finish(std::move(*shared)); });
    }

private:
    // Runs `fn` on the GUI thread while the page exists and still shows this run.
    void post(std::function<void()> fn) {
        // The generation is compared on the GUI thread at the moment of running. A message queued
        // by run 1 and reached after on_show() has started run 2 is therefore dropped instead of
        // changing the new run's display.
        Step4Progress* p = &page_;
        const std::uint64_t gen = generation_;
        post_to_page(alive_, [p, gen, fn = std::move(fn)] {
            if (p->run_generation_ == gen) fn();
        });
    }

    Step4Progress& page_;
    std::weak_ptr<bool> alive_;
    std::uint64_t generation_;
};

// ---- Step4Progress

Step4Progress::Step4Progress(const Widget& parent, ZelvorantApp& app) : Page(parent, app) {
    Frame& f = frame();
    const Palette& colors = app.colors;
    f.grid_columnconfigure(0, {.weight = 1});
    f.grid_rowconfigure(1, {.weight = 1});

    lbl_heading = Label(f, {.text = HEADING, .font = {"Segoe UI", 24, BOLD}, .text_color = colors.text});
    lbl_heading.grid({.row = 0, .column = 0, .sticky = "w", .pady = Pad(0, 10)});

    Frame split(f, {.fg_color = std::string(TRANSPARENT)});
    split.grid({.row = 1, .column = 0, .sticky = "nsew"});
    split.grid_columnconfigure(0, {.weight = 1});
    split.grid_columnconfigure(1, {.weight = 2});
    split.grid_rowconfigure(0, {.weight = 1});

    // The folder list with its caption on one surface.
    folder_area = Frame(split, {.fg_color = colors.surface, .corner_radius = 6});
    folder_area.grid({.row = 0, .column = 0, .sticky = "nsew", .padx = Pad(0, 10)});
    Label(folder_area, {.text = "Active Folders", .text_color = colors.text})
        .pack({.fill = Fill::X, .padx = 6, .pady = Pad(6, 0)});
    folder_frame = ScrollableFrame(folder_area, {.fg_color = colors.surface});
    folder_frame.pack({.fill = Fill::Both, .expand = true, .padx = 6, .pady = 6});

    log_box = TextBox(split, {.font = {"Consolas", 11}, .fg_color = colors.surface, .text_color = colors.text});
    log_box.grid({.row = 0, .column = 1, .sticky = "nsew"});
    log_box.set_read_only(true);

    Frame stat_frame(f, {.height = 100, .fg_color = colors.bg, .corner_radius = 10});
    stat_frame.grid({.row = 2, .column = 0, .sticky = "ew", .pady = Pad(20, 0)});
    stat_frame.grid_columnconfigure(0, {.weight = 1});

    lbl_status = Label(stat_frame, {.text = "Initializing...", .text_color = colors.text, .anchor = "w",
                                    .justify = "left"});
    lbl_status.grid({.row = 0, .column = 0, .sticky = "ew", .padx = 20, .pady = Pad(15, 5)});
    lbl_time = Label(stat_frame, {.text = "", .text_color = colors.text, .anchor = "e"});
    lbl_time.grid({.row = 0, .column = 1, .padx = 20, .pady = Pad(15, 5)});
    progress = ProgressBar(stat_frame, {.progress_color = colors.accent});
    progress.grid({.row = 1, .column = 0, .columnspan = 2, .sticky = "ew", .padx = 20, .pady = Pad(0, 5)});
    progress.set(0);
    lbl_details = Label(stat_frame, {.text = "", .font = {"Segoe UI", 11}, .text_color = "gray60"});
    lbl_details.grid({.row = 2, .column = 0, .columnspan = 2, .pady = Pad(0, 10)});

    Frame btn_area(stat_frame, {.fg_color = std::string(TRANSPARENT)});
    btn_area.grid({.row = 0, .column = 2, .rowspan = 3, .padx = 20});
    btn_pause = Button(btn_area, ButtonOptions{.text = "Pause", .width = 80, .command = [this] { toggle_pause(); }}
                                     .styled(BTN_SECONDARY));
    btn_pause.pack({.side = Side::Left, .padx = 5});
    btn_cancel = Button(btn_area, ButtonOptions{.text = "Cancel", .width = 80, .command = [this] { cancel(); }}
                                      .styled(BTN_SECONDARY));
    btn_cancel.pack({.side = Side::Left, .padx = 5});

    // Two handlers receive the log: one is given the text box, the other collects plain text for
    // the final report. They are registered once for the page's life, not per run, and the
    // destructor must take them out again.
    gui_handler = std::make_shared<GuiHandler>(log_box);
    log::logger().add_handler(gui_handler);
    string_handler = std::make_shared<LogCaptureHandler>();
    log::logger().add_handler(string_handler);

    state_ = std::make_unique<run::RunState>(app.cancel_requested, app.paused, app.missing_date_action,
                                             app.failed_injection_files);
}

// The order matters. Clearing the flag first turns queued posts and timers into no-ops, the cancel
// request then tells a run to stop, and the join waits until no thread uses the page. The handlers
// go last, so that lines logged while the threads wind down still reach them.
Step4Progress::~Step4Progress() {
    *alive_ = false;
    controller().cancel_requested = true;
    join_threads();
    log::logger().remove_handler(gui_handler);
    log::logger().remove_handler(string_handler);
}

// Blocks the calling thread until both workers have ended. A thread that has finished its work is
// still joinable until this is done, and assigning to or destroying a joinable std::thread
// terminates the program.
void Step4Progress::join_threads() {
    if (run_thread_.joinable()) run_thread_.join();
    if (manual_thread_.joinable()) manual_thread_.join();
}

bool Step4Progress::busy() const { return run_active_->load() || manual_active_->load(); }

// Starts a new run each time the page is shown. Everything left from the previous run is reset
// here, after its threads have ended and before the new thread starts, so neither run sees the
// other's state.
void Step4Progress::on_show() {
    ZelvorantApp& app = controller();
    // A page shown again while an earlier run still works ends that run first.
    if (busy()) app.cancel_requested = true;
    join_threads();

    folder_frame.destroy_children();
    folder_labels_.clear();
    app.folder_ui_map.clear();
    for (const auto& folder : app.input_folders) {
        Frame item(folder_frame, {.fg_color = std::string(TRANSPARENT), .corner_radius = 6});
        item.pack({.fill = Fill::X, .pady = 2});
        const std::string whole = FOLDER_MARK + escape_controls(last_component(folder));
        Label l(item, {.text = whole, .text_color = app.colors.text, .anchor = "w"});
        l.pack({.fill = Fill::X, .padx = 10});
        // A name the list is too narrow for is shortened in its middle to the room it gets, and
        // shows whole, with its folder, in a tooltip.
        l.bind("<Configure>", [l, whole](const Event& e) mutable {
            // The text is set only when it differs, so that a resize event which changes nothing
            // does not cause a new layout and with it another event. The few pixels taken off the
            // width leave a margin beside the text.
            const std::string text = fitted_name(l, whole, e.width - px(4));
            if (text != l.text()) l.set_text(text);
        });
        ToolTip::attach_when_cut(l, [l, whole, folder] {
            return l.text() != whole || text_cut_off(l) ? escape_controls(folder) : std::string();
        });
        app.folder_ui_map[folder] = l.path();
        folder_labels_[folder] = {item, l};
    }

    // The flags may be cleared only after the join above. Cleared earlier, a previous run that had
    // not yet noticed the cancel request would carry on, and the join would wait for all of its
    // work.
    app.cancel_requested = false;
    app.paused = false;
    stopping_.reset();
    finished_ = false;
    ended_heading_.clear();
    last_update_.reset();
    show_heading();
    state_->processing_active = false;
    btn_cancel.set_state(State::Normal);
    btn_cancel.set_text("Cancel");
    btn_pause.set_state(State::Normal);
    btn_pause.set_text("Pause");
    // The capture is emptied before the start line is logged, so the text that report() hands on
    // begins with this run's own start line.
    string_handler->clear();
    log_box.clear();
    app.missing_date_action.reset();
    app.failed_injection_files.clear();
    state_->accumulated_idle_time = 0.0;
    {
        std::lock_guard lock(state_->count_lock);
        state_->active_worker_count = nullptr;
    }

    log::logger().log_lines(log::Level::Info, {"", "--- Processing Started: " + local_time_text() + " ---"});

    ++run_generation_;
    host_ = std::make_unique<Host>(*this, alive_, run_generation_);
    run::RunInputs in;
    in.input_folders = app.input_folders;
    in.output_folder = app.output_folder.value_or("");
    in.settings = app.settings;
    in.unsupported_action = app.unsupported_action;
    in.exiftool_path = app.options().tool_paths.exiftool;
    // Set before the thread exists, so busy() and the stopping display see an active run at once.
    // The thread itself clears it as its last step, through its own shared copy of the flag.
    run_active_->store(true);
    auto hold = app.hold_work();
    // Plain pointers are enough for the state and the Host: the page joins this thread before it
    // replaces the Host or is destroyed. The inputs are moved into the closure instead, so the
    // thread has its own set.
    run::RunState* state = state_.get();
    run::RunHost* host = host_.get();
    auto active = run_active_;
    run_thread_ = std::thread([in = std::move(in), state, host, hold, active] {
        try {
            run::run_processing(in, *state, *host);
        } catch (...) {
        }
        active->store(false);
    });
}

// Marks the folder whose path equals the given one exactly and unmarks the others; with no path,
// or one that is not in the list, nothing stays marked. The label's background is set directly, as
// it must match the row's colour behind the text.
void Step4Progress::highlight_folder(const std::optional<std::string>& path) {
    const Palette& colors = controller().colors;
    const std::string plain = folder_frame.surface_color();
    for (auto& [folder, item] : folder_labels_) {
        const bool marked = path && *path == folder;
        item.first.set_fg_color(marked ? colors.accent : std::string(TRANSPARENT));
        item.second.interp().call({item.second.path(), "configure", "-background", marked ? colors.accent : plain});
        item.second.set_text_color(marked ? "white" : colors.text);
    }
}

void Step4Progress::cancel() {
    if (!tk::ask_yes_no(CANCEL_TITLE, CANCEL_MESSAGE, frame().path())) return;
    controller().cancel_requested = true;
    btn_cancel.set_state(State::Disabled);
    btn_cancel.set_text("Cancelling...");
    log::logger().log_lines(log::Level::Info,
                             {"", "!!! CANCELLING PROCESS... Stopping new tasks and ending the active ones... !!!", ""});
    // This must come before show_heading(): once stopping_ is set, showing_pause() is false, so a
    // paused run's heading goes back from "Paused" to the normal one.
    start_stopping("Cancelling");
    show_heading();
}

void Step4Progress::on_closing() {
    if (!run_active_->load()) return;
    btn_pause.set_state(State::Disabled);
    btn_cancel.set_state(State::Disabled);
    start_stopping("Closing");
    show_heading();
}

// Keeps a single polling chain. If the window is closed while a cancel is still waiting, only the
// word changes from "Cancelling" to "Closing", and the poll already running shows it at its next
// turn.
void Step4Progress::start_stopping(const std::string& what) {
    const bool polling = stopping_.has_value();
    stopping_ = what;
    if (!polling) show_stopping();
}

// Needs stopping_ to be set, as it is read unchecked. With "Cancelling" and 3 running jobs it
// gives "Cancelling: waiting for 3 files…", with 1 job "1 file…", and with none just
// "Cancelling...".
std::string Step4Progress::stopping_text() const {
    const int n = state_->running_jobs.load();
    if (n <= 0) return *stopping_ + "...";
    return *stopping_ + ": waiting for " + std::to_string(n) + (n == 1 ? " file\u2026" : " files\u2026");
}

// Rewrites the status line and arms itself again every 200 ms. It ends by itself when finish()
// resets stopping_, when the worker thread has ended, or when a new run changes the generation.
void Step4Progress::show_stopping() {
    if (!stopping_ || !run_active_->load()) return;
    lbl_status.set_text(stopping_text());
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t gen = run_generation_;
    frame().interp().after(STOPPING_POLL_MS, [this, alive, gen] {
        if (auto a = alive.lock(); a && *a && gen == run_generation_) show_stopping();
    });
}

void Step4Progress::toggle_pause() {
    ZelvorantApp& app = controller();
    if (app.paused) {
        app.paused = false;
        btn_pause.set_text("Pause");
        log::logger().info(">>> RESUMED <<<");
    } else {
        app.paused = true;
        btn_pause.set_text("Resume");
        log::logger().info(">>> PAUSED <<<");
    }
    show_heading();
    // On Resume the estimate comes back at once, not with the next file's end.
    if (!app.paused && state_->processing_active) show_details();
}

// A cancel, a close or the end of the run outranks a pause: the paused flag may still be set then,
// but the page no longer presents the run as paused.
bool Step4Progress::showing_pause() const {
    return controller().paused && !stopping_ && !finished_ && run_active_->load();
}

std::string Step4Progress::heading_text() const {
    if (finished_ && !ended_heading_.empty()) return ended_heading_;
    if (!showing_pause()) return HEADING;
    // Every file already handed to the pool, running or waiting its turn, is processed through
    // a pause; the run holds back only what comes after them.
    const int n = state_->pool_jobs.load();
    // With 2 files still in the pool the heading is "Paused (finishing 2 files already queued)";
    // once the count reaches 0 it becomes plain "Paused".
    if (n <= 0) return "Paused";
    return "Paused (finishing " + std::to_string(n) + (n == 1 ? " file already queued)" : " files already queued)");
}

void Step4Progress::show_heading() {
    lbl_heading.set_text(heading_text());
    if (showing_pause() && state_->pool_jobs.load() <= 0) show_details();
    if (!showing_pause() || heading_polling_) return;
    // Lets only one poll be pending, however often the heading is refreshed. The callback clears
    // the flag without comparing generations: if it stopped early for a new run, the flag would
    // stay set and no later pause would be polled.
    heading_polling_ = true;
    std::weak_ptr<bool> alive = alive_;
    frame().interp().after(STOPPING_POLL_MS, [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        heading_polling_ = false;
        show_heading();
    });
}

// Arms itself again every second while processing_active is set. During a pause with an empty pool
// it keeps ticking but leaves the shown time alone, so the clock moves on after Resume without
// being started again.
void Step4Progress::tick_timer() {
    if (!state_->processing_active) return;
    // Files that run on through a pause are processing time: the clock stops only when none runs.
    if (!controller().paused || state_->pool_jobs.load() > 0) {
        const double st = state_->process_start_wall_clock.load();
        const std::int64_t elapsed =
            st == 0 ? 0 : static_cast<std::int64_t>(state_->busy_seconds(run::wall_clock_now()));
        lbl_time.set_text(run::elapsed_text(elapsed));
    }
    const std::uint64_t chain = timer_chain_;
    std::weak_ptr<bool> alive = alive_;
    frame().interp().after(1000, [this, alive, chain] {
        if (auto a = alive.lock(); a && *a && chain == timer_chain_) tick_timer();
    });
}

void Step4Progress::update_ui(const run::ProgressUpdate& u) {
    progress.set(run::progress_fraction(u.cur_size, u.tot_size));
    // While a cancel or a close waits, the status line says for what.
    lbl_status.set_text(stopping_ && run_active_->load() ? stopping_text() : run::status_text(u.fn, u.cur_size, u.tot_size));
    // Kept so that show_details() can work out the estimate again on Resume, when no new update
    // has arrived yet.
    last_update_ = u;
    show_details();
}

void Step4Progress::show_details() {
    if (showing_pause()) {
        // Held with nothing running, the run makes no progress to estimate from. While the
        // files already handed to the pool run on, the estimate keeps its last value: the time
        // left depends on when the run goes on.
        if (state_->pool_jobs.load() <= 0) lbl_details.set_text("");
        return;
    }
    if (!last_update_) return;
    const run::ProgressUpdate& u = *last_update_;
    // Idle time is taken out so that waiting does not make the run look slower. Started at 1000,
    // now at 1100 and idle for 30 seconds, the estimate is based on 70 seconds of work.
    const double elap = run::wall_clock_now() - u.st - state_->accumulated_idle_time.load();
    lbl_details.set_text(run::details_text(u.cur_size, u.tot_size, elap));
}

// Runs on the GUI thread and returns only when the dialog has been answered or closed. Each path
// sets an answer or calls fail(), since the run is waiting on the holder.
void Step4Progress::ask(const std::string& filename, const std::shared_ptr<run::AnswerHolder>& holder) {
    ZelvorantApp& app = controller();
    if (app.closing()) {
        holder->set("ignore");
        return;
    }
    try {
        MissingDateDecisionDialog dialog(app.window(), filename, app.colors);
        dialog.win.wait();
        holder->set(dialog.result);
        // The remembered answer lives in the app object, and on_show() resets it, so it holds for
        // the current run only.
        if (dialog.remember) app.missing_date_action = dialog.result;
    } catch (const std::exception& e) {
        log::logger().error(std::string("Thread Error: ") + e.what());
        holder->fail();
    }
}

void Step4Progress::finish(run::RunOutcome outcome) {
    ZelvorantApp& app = controller();
    // Clearing this stops the timer at its next tick, and resetting stopping_ does the same for
    // the status poll. Both must happen before the texts below are written, or a late tick would
    // overwrite them.
    state_->processing_active = false;
    stopping_.reset();
    finished_ = true;
    lbl_heading.set_text(HEADING);
    // The pool stage is over: a cancel now would call a finished run cancelled. Nothing is
    // being cancelled any more either.
    btn_pause.set_state(State::Disabled);
    btn_cancel.set_state(State::Disabled);
    btn_cancel.set_text("Cancel");
    // A run ended by closing the window leaves no dialog, no report and no run log behind.
    if (app.closing()) return;
    // The bar is full only when every file handed to the pool came to its end.
    if (!outcome.zelvo_refusal.empty()) {
        lbl_status.set_text(std::string(ZELVO_REFUSED_TITLE) + ".");
    } else if (outcome.stopped_by_error) {
        lbl_status.set_text("Processing Stopped by an Error.");
    } else if (outcome.cancelled) {
        lbl_status.set_text("Processing Cancelled.");
    } else {
        progress.set(1);
        lbl_status.set_text("Processing Complete. Checking for manual repairs...");
    }
    // The manual repairs reuse the bar for their own progress, so the run's final position is
    // saved here for show_ended() to restore.
    bar_at_end_ = progress.get();
    lbl_time.set_text("");
    lbl_details.set_text("");

    if (app.failed_injection_files.empty()) {
        report(outcome, 0, 0, 0);
        return;
    }
    log::logger().log_lines(log::Level::Info, {"", RULE, "--- DATEFIX MANUAL INJECTION ---", RULE});
    std::vector<std::pair<std::string, std::string>> data;
    double interaction = 0;
    try {
        ManualFixDialog dialog(app.window(), app.failed_injection_files.snapshot(), app.colors);
        // Taken after the dialog is built, so the interaction time covers only the wait for the
        // user. It is passed to the report apart from the time spent writing the dates.
        const double t0 = steady_seconds();
        dialog.win.wait();
        interaction = steady_seconds() - t0;
        data = std::move(dialog.result_data);
    } catch (const std::exception& e) {
        log::logger().error(std::string("Thread Error: ") + e.what());
    }
    // The wait above keeps handling events, so the window may have begun to close while the dialog
    // was open; the check at the top of this method does not cover that.
    if (app.closing()) return;
    if (data.empty()) {
        report(outcome, 0, 0, interaction);
        return;
    }
    start_manual_fixes(std::move(outcome), std::move(data), interaction);
}

// Writes the chosen dates on a second thread so that the window stays responsive. The generation
// is captured here, and both the progress posts and the closing report are ignored if another run
// has started since.
void Step4Progress::start_manual_fixes(run::RunOutcome outcome,
                                       std::vector<std::pair<std::string, std::string>> data, double interaction) {
    ZelvorantApp& app = controller();
    if (manual_thread_.joinable()) manual_thread_.join();
    manual_active_->store(true);
    auto hold = app.hold_work();
    auto active = manual_active_;
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t gen = run_generation_;
    run::PathList* failed = &app.failed_injection_files;
    const std::string output_folder = app.output_folder.value_or("");
    auto shared_outcome = std::make_shared<run::RunOutcome>(std::move(outcome));
    manual_thread_ = std::thread([this, data = std::move(data), hold, active, alive, gen, failed, output_folder,
                                  shared_outcome, interaction] {
        const double start = steady_seconds();
        int written = 0;
        try {
            written = run::run_manual_fixes(output_folder, data, *failed, [this, alive, gen](const run::ManualFixStep& step) {
                post_to_page(alive, [this, gen, step] {
                    if (run_generation_ != gen) return;
                    // The cast keeps the division from being done in whole numbers: step 1 of 4
                    // gives 0.25, where integer division would give 0.
                    progress.set(static_cast<double>(step.counter) / step.total);
                    lbl_status.set_text(run::manual_fix_status(step.counter, step.total, step.name));
                    lbl_time.set_text("Est. Time Left: " + step.estimate);
                });
            });
        } catch (...) {
        }
        // The report always follows, even when the writing failed part way.
        post_to_page(alive, [this, gen, written, start, shared_outcome, interaction] {
            if (run_generation_ != gen || controller().closing()) return;
            report(*shared_outcome, written, steady_seconds() - start, interaction);
        });
        active->store(false);
    });
}

// Last step of a run, on the GUI thread, reached directly from finish() or after the manual
// repairs. The parameters are the number of dates written, the seconds spent writing them and the
// seconds spent in the dialog; the first two are zero when nothing was repaired.
void Step4Progress::report(const run::RunOutcome& o, std::int64_t mf, double mt, double it) {
    ZelvorantApp& app = controller();
    highlight_folder(std::nullopt);
    RunReportInput in = report_input_from(o);
    in.manual_fixed = mf;
    in.manual_fix_time = mt;
    in.manual_interaction_time = it;
    in.process_start_wall_clock = state_->process_start_wall_clock.load();
    in.accumulated_idle_time = state_->accumulated_idle_time.load();
    in.runtime_log_capture = string_handler->text();
    in.output_folder = app.output_folder.value_or("");
    in.input_folders = app.input_folders;
    in.failed_injection_files = app.failed_injection_files.snapshot();
    try {
        // The callback puts the summary's headline on this page. An error in the summary is only
        // logged, so the move to the welcome page below still takes place.
        final_summary_standard(in, app.colors, [this](const SummaryHeadline& h) { show_ended(h); });
    } catch (const std::exception& e) {
        log::logger().error(std::string("Thread Error: ") + e.what());
    }
    if (!app.closing()) app.show_frame("Step0Welcome");
}

void Step4Progress::show_ended(const SummaryHeadline& h) {
    // Behind the summary the page says what the summary says, not what the run was last doing
    // (the manual date fixes leave their last file's progress).
    ended_heading_ = h.title;
    lbl_heading.set_text(h.title);
    lbl_status.set_text(h.title + ".");
    lbl_time.set_text("");
    lbl_details.set_text("");
    progress.set(bar_at_end_);
}

std::unique_ptr<Page> make_step4_progress(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step4Progress>(parent, controller);
}

}  // namespace zelvo::ui
