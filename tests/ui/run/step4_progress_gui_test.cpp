#include "ui/run/step4_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "media/engine/zelvo_folder.h"
#include "run/progress_texts.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "tk/fonts.h"
#include "tk/modal.h"
#include "run/worker_pool.h"
#include "ui/shell/managed_screens.h"
#include "ui/shell/shell_gui_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

class ProgressGui : public ShellGuiTest {
protected:
    ui::Step4Progress& page() { return dynamic_cast<ui::Step4Progress&>(*app->frames.at("Step4Progress")); }

    // Input folders with real photos and an output folder; the run's settings as Start makes them.
    void prepare(int photos, bool with_undated = false) {
        const fs::path camera = data / "Camera \xF0\x9F\x93\xB7";
        const fs::path trip = data / "Trip 2019-07-14";
        fs::create_directories(camera);
        fs::create_directories(trip);
        for (int i = 0; i < photos; ++i)
            make_jpeg(camera / ("IMG_" + std::to_string(1000 + i) + " \xE5\x86\x99.jpg"), "2021:03:15 10:00:00", 320, 240);
        make_jpeg(trip / "beach.jpg", "2019:07:14 09:00:00");
        if (with_undated) make_jpeg(camera / "undated.jpg");
        app->input_folders = {camera.string(), trip.string()};
        app->output_folder = (data / "ZelvoFolder").string();
        auto s = std::make_shared<RunSettings>();
        s->img_s = "240";
        s->vid_s = "720";
        s->vid_f = "Mixed (+mp4)";
        app->settings = s;
    }

    bool button_disabled(const ui::Button& b) { return b.state() == ui::State::Disabled; }

    // Answers the run's dialogs as they open, from a timer, since each waits in an event loop of
    // its own: the missing-date question with "Skip DateFix Auto", the manual date-fix dialog with
    // "Continue without Date" (or, with `dates_by_mod`, its dates from "Use Mod" and "Process
    // Repairs") and the summary with `summary_button` ("" closes its window). What the page behind
    // the summary reads is kept.
    void answer_dialogs(const std::string& summary_button) {
        interp->after(100, [this, summary_button] {
            // The next look is booked first: answering one dialog may open the next inside it.
            answer_dialogs(summary_button);
            for (const auto& w : tk::popup_windows(*interp, ".")) {
                if (std::string b = find_by_text(w, "Skip DateFix Auto"); !b.empty()) {
                    question_seen = true;
                    interp->call({b, "invoke"});
                } else if (std::string c = find_by_text(w, "Continue without Date"); !c.empty()) {
                    manual_fix_seen = true;
                    if (dates_by_mod) {
                        interp->call({find_by_text(w, "Use Mod"), "invoke"});
                        interp->call({find_by_text(w, "Process Repairs"), "invoke"});
                    } else {
                        interp->call({c, "invoke"});
                    }
                } else if (std::string ok = find_by_text(w, "OK"); !ok.empty() && !summary_answered) {
                    summary_answered = true;
                    summary_cancelled = !find_by_text(w, "Processing Cancelled").empty();
                    for (const char* title : {"Processing Complete", "Processing Cancelled", "Processing Finished with Errors",
                                              "Processing Finished with Skipped Files", "Processing Stopped by an Error"})
                        if (!find_by_text(w, title).empty()) summary_title = title;
                    auto& p = dynamic_cast<ui::Step4Progress&>(*app->frames.at("Step4Progress"));
                    behind_summary = {p.lbl_heading.text(), p.lbl_status.text(), p.lbl_time.text(), p.lbl_details.text()};
                    cancel_behind_summary = p.btn_cancel.text() + (button_disabled(p.btn_cancel) ? ", disabled" : "");
                    for (const auto& t : descendants(w))
                        if (interp->text("winfo", "class", t) == "Text") summary_text += interp->text(t, "get", "1.0", "end");
                    screenshot("step4_summary");
                    if (summary_button.empty())
                        interp->destroy(w);
                    else
                        interp->call({ok, "invoke"});
                }
            }
        });
    }

    bool question_seen = false, manual_fix_seen = false, summary_answered = false, summary_cancelled = false;
    bool dates_by_mod = false;
    std::string summary_title;
    std::vector<std::string> behind_summary;  // the page's heading, status, time and details
    std::string cancel_behind_summary;        // the Cancel button's text and state
    std::string summary_text;                 // what the summary's text box shows
    TempDir data;
};

TEST_F(ProgressGui, ShowingThePageResetsTheRun) {
    make_app();
    prepare(1);
    app->cancel_requested = true;
    app->paused = true;
    app->missing_date_action = "skip";
    app->failed_injection_files.add("/out/x.jpg");
    app->show_frame("Step4Progress");
    auto& p = page();

    EXPECT_EQ(page_on_top(), "Step4Progress");
    EXPECT_FALSE(app->cancel_requested);
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->missing_date_action.has_value());
    EXPECT_EQ(app->failed_injection_files.size(), 0u);
    EXPECT_EQ(p.btn_pause.text(), "Pause");
    EXPECT_EQ(p.btn_cancel.text(), "Cancel");
    EXPECT_FALSE(button_disabled(p.btn_pause));
    EXPECT_FALSE(button_disabled(p.btn_cancel));
    ASSERT_EQ(app->folder_ui_map.size(), 2u);
    const std::string label = app->folder_ui_map.at(app->input_folders[1]);
    EXPECT_EQ(interp->text(label, "cget", "-text"), "\xF0\x9F\x93\x81 Trip 2019-07-14");
    EXPECT_EQ(p.captured_log().rfind("\n--- Processing Started: ", 0), 0u);
    EXPECT_TRUE(pump_until([&] { return p.log_box.get().find("--- Processing Started: ") != std::string::npos; }));
    EXPECT_TRUE(p.log_box.read_only());

    // Marking one folder unmarks the other; none unmarks both.
    p.highlight_folder(app->input_folders[0]);
    const std::string first = app->folder_ui_map.at(app->input_folders[0]);
    EXPECT_EQ(interp->text(first, "cget", "-foreground"), "white");
    EXPECT_EQ(interp->text(first, "cget", "-background"), app->colors.accent);
    p.highlight_folder(app->input_folders[1]);
    EXPECT_EQ(interp->text(first, "cget", "-foreground"), app->colors.text);
    EXPECT_EQ(interp->text(label, "cget", "-foreground"), "white");
    p.highlight_folder(std::nullopt);
    EXPECT_EQ(interp->text(label, "cget", "-foreground"), app->colors.text);
}

// A folder name longer than the list is wide shows whole, with its path, in a tooltip; a short
// one has none.
TEST_F(ProgressGui, AFolderNameTheListCutsShowsWholeInATooltip) {
    make_app();
    prepare(1);
    std::string long_name = "WhatsApp Images received from the family group chat during the summer holidays";
    while (long_name.size() < 150) long_name += " at the seaside";
    const fs::path long_folder = data / long_name;
    fs::create_directories(long_folder);
    app->input_folders.push_back(long_folder.string());
    app->show_frame("Step4Progress");
    interp->update();
    auto tooltip = [&](const std::string& label) {
        interp->call({"event", "generate", label, "<Enter>"});
        interp->update();
        std::string text;
        for (const auto& c : interp->children(label))
            if (interp->text("winfo", "class", c) == "Toplevel") text = interp->text(c + ".text", "cget", "-text");
        interp->call({"event", "generate", label, "<Leave>"});
        interp->update();
        return text;
    };
    // The long name is shortened in its middle with "…" to the room the list gives it, as the
    // other lists do, and the short one is shown whole.
    const std::string cut = app->folder_ui_map.at(long_folder.string());
    const std::string shown = interp->text(cut, "cget", "-text");
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("\xF0\x9F\x93\x81 WhatsApp Images", 0), 0u) << shown;
    auto own = interp->call({cut, "cget", "-font"});
    const tk::Obj font = own.ok && !own.text().empty()
                             ? own.value
                             : interp->call({"ttk::style", "lookup", interp->text(cut, "cget", "-style"), "-font"}).value;
    EXPECT_LE(tk::measure_text(*interp, font, shown), std::stoi(interp->text("winfo", "width", cut)));
    EXPECT_EQ(interp->text(app->folder_ui_map.at(app->input_folders[1]), "cget", "-text"),
              "\xF0\x9F\x93\x81 Trip 2019-07-14");
    EXPECT_EQ(tooltip(cut), long_folder.string());
    EXPECT_EQ(tooltip(app->folder_ui_map.at(app->input_folders[1])), "");
    // The run, held before it starts, ends cancelled.
    answer_dialogs("");
    app->cancel_requested = true;
    ASSERT_TRUE(pump_until([&] { return !page().busy() && page_on_top() == "Step0Welcome"; }));
}

TEST_F(ProgressGui, PauseFreezesTheClockAndResumeGoesOn) {
    make_app();
    prepare(1);
    app->show_frame("Step4Progress");
    auto& p = page();
    LogCapture log;
    // The run is held before it starts its clock; the clock is set by hand.
    p.state().process_start_wall_clock = run::wall_clock_now() - 10.5;
    p.state().processing_active = true;
    p.tick_timer();
    EXPECT_EQ(p.lbl_time.text(), "Time Elapsed: 00:00:10");

    p.btn_pause.invoke();
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(p.btn_pause.text(), "Resume");
    p.state().process_start_wall_clock = run::wall_clock_now() - 100.5;
    p.tick_timer();
    EXPECT_EQ(p.lbl_time.text(), "Time Elapsed: 00:00:10");

    p.btn_pause.invoke();
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(p.btn_pause.text(), "Pause");
    p.state().accumulated_idle_time = 40;
    p.tick_timer();
    EXPECT_EQ(p.lbl_time.text(), "Time Elapsed: 00:01:00");
    auto m = log.messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), ">>> PAUSED <<<"), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), ">>> RESUMED <<<"), 1);
    p.state().processing_active = false;
}

TEST_F(ProgressGui, PauseSaysSoAndHoldsTheEstimate) {
    make_app();
    prepare(1);
    app->show_frame("Step4Progress");
    auto& p = page();
    EXPECT_EQ(p.lbl_heading.text(), "Processing...");
    const double start = run::wall_clock_now() - 20;
    p.update_ui({"a.jpg", 50'000'000, 200'000'000, start});
    const std::string estimate = p.lbl_details.text();
    ASSERT_EQ(estimate.rfind("Est. Time Left: ", 0), 0u) << estimate;

    // The run is held before its pool starts; the files a pause lets finish are set by hand.
    struct Step {
        int running;
        std::string heading;
    } steps[] = {{3, "Paused (finishing 3 files already queued)"},
                 {1, "Paused (finishing 1 file already queued)"},
                 {0, "Paused"}};
    p.state().pool_jobs = steps[0].running;
    p.btn_pause.invoke();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.heading);
        p.state().pool_jobs = step.running;
        EXPECT_TRUE(pump_until([&] { return p.lbl_heading.text() == step.heading; }, 5000)) << p.lbl_heading.text();
        // A file that finishes meanwhile moves the bar, not the estimate; with none left running
        // there is nothing to estimate.
        p.update_ui({"b.jpg", 60'000'000, 200'000'000, start - 30});
        EXPECT_EQ(p.lbl_details.text(), step.running > 0 ? estimate : "");
        EXPECT_EQ(p.lbl_status.text().rfind("Processing... 30%", 0), 0u) << p.lbl_status.text();
        if (step.running == 3) screenshot("step4_paused");
    }

    p.btn_pause.invoke();
    EXPECT_EQ(p.lbl_heading.text(), "Processing...");
    p.update_ui({"c.jpg", 100'000'000, 200'000'000, start});
    EXPECT_NE(p.lbl_details.text(), estimate);
    EXPECT_EQ(p.lbl_details.text().rfind("Est. Time Left: ", 0), 0u);

    // A cancel ends the pause: the heading no longer says the run waits.
    tk::ScopedMessageBoxHook yes([](const tk::MessageBoxCall&) { return true; });
    p.btn_pause.invoke();
    EXPECT_EQ(p.lbl_heading.text(), "Paused");
    p.btn_cancel.invoke();
    EXPECT_EQ(p.lbl_heading.text(), "Processing...");
    answer_dialogs("");
    EXPECT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }));
    EXPECT_EQ(p.lbl_heading.text(), "Processing Cancelled");
}

TEST_F(ProgressGui, CancelAsksFirst) {
    make_app();
    prepare(1);
    app->show_frame("Step4Progress");
    auto& p = page();
    LogCapture log;
    std::vector<tk::MessageBoxCall> asked;
    bool answer = false;
    tk::ScopedMessageBoxHook hook([&](const tk::MessageBoxCall& c) {
        asked.push_back(c);
        return answer;
    });
    p.btn_cancel.invoke();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, tk::MessageKind::YesNo);
    EXPECT_EQ(asked[0].title, "Zelvorant: Confirm Cancellation");
    EXPECT_EQ(asked[0].message,
              "Are you sure you want to stop the processing?\n\nFiles being processed now are stopped and left "
              "out. Files already processed will remain in your ZelvoFolder.");
    EXPECT_EQ(asked[0].parent, p.frame().path());
    EXPECT_FALSE(app->cancel_requested);
    EXPECT_EQ(p.btn_cancel.text(), "Cancel");
    EXPECT_TRUE(log.messages().empty());

    answer = true;
    p.btn_cancel.invoke();
    EXPECT_TRUE(app->cancel_requested);
    EXPECT_EQ(p.btn_cancel.text(), "Cancelling...");
    EXPECT_TRUE(button_disabled(p.btn_cancel));
    EXPECT_TRUE(log.contains("\n!!! CANCELLING PROCESS... Stopping new tasks and ending the active ones... !!!\n"));
    // No file is being worked on yet: the page says only that it cancels.
    EXPECT_EQ(p.lbl_status.text(), "Cancelling...");
    // The cancelled run still ends through the finishing step, the report and back to the welcome page.
    answer_dialogs("");
    EXPECT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }));
}

TEST_F(ProgressGui, AWholeRunInTheWindow) {
    make_app();
    prepare(12, true);
    app->show_frame("Step4Progress");
    auto& p = page();
    LogCapture log;
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    held_runs->release = true;
    answer_dialogs("OK");

    // Paused once the pool stage runs: the page shows the run as it goes.
    ASSERT_TRUE(pump_until([&] { return p.state().processing_active.load(); }));
    ASSERT_TRUE(pump_until([&] { return p.lbl_status.text().rfind("Processing... ", 0) == 0; }));
    p.btn_pause.invoke();
    EXPECT_EQ(p.lbl_heading.text().rfind("Paused", 0), 0u) << p.lbl_heading.text();
    // The files already started run on and end during the pause.
    EXPECT_TRUE(pump_until([&] { return p.lbl_heading.text() == "Paused"; }, 60000)) << p.lbl_heading.text();
    screenshot("step4_mid_run");
    EXPECT_TRUE(p.lbl_time.text().rfind("Time Elapsed: ", 0) == 0);
    p.btn_pause.invoke();
    EXPECT_EQ(p.lbl_heading.text(), "Processing...");

    // The report: its summary dialog over the finished page, saved with the run log on OK.
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    bool saved = false;
    for (const auto& e : fs::directory_iterator(data / "ZelvoFolder"))
        if (e.path().filename().string().rfind("Zelvorant_log_", 0) == 0) {
            saved = true;
            const std::string text = read_file(e.path());
            EXPECT_NE(text.find("--- Processing Started: "), std::string::npos);
            EXPECT_NE(text.find("Copied image: beach.jpg"), std::string::npos);
        }
    EXPECT_TRUE(saved);
    EXPECT_TRUE(question_seen);
    EXPECT_TRUE(manual_fix_seen);
    EXPECT_TRUE(summary_answered);
    // The pool stage is over: Pause and Cancel no longer act.
    EXPECT_TRUE(button_disabled(p.btn_pause));
    EXPECT_TRUE(button_disabled(p.btn_cancel));
    EXPECT_DOUBLE_EQ(p.progress.get(), 1.0);
    EXPECT_EQ(p.lbl_heading.text(), summary_title);
    EXPECT_EQ(p.lbl_status.text(), summary_title + ".");
    // The copy without a date was offered for a manual date.
    EXPECT_TRUE(log.contains("\n" + std::string(60, '=') + "\n--- DATEFIX MANUAL INJECTION ---\n" + std::string(60, '=')));
    EXPECT_EQ(fs::exists(data / "ZelvoFolder" / "Trip 2019-07-14" / "beach.jpg"), true);
    p.frame().raise();
    screenshot("step4_end");
}

// Once the run has ended, the page behind the summary says what the summary's first line says,
// not what it was last doing (here the manual date fixes, "inserting create date data").
TEST_F(ProgressGui, BehindTheSummaryThePageSaysHowTheRunEnded) {
    make_app();
    prepare(2, true);
    app->show_frame("Step4Progress");
    auto& p = page();
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    held_runs->release = true;
    dates_by_mod = true;
    answer_dialogs("OK");
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    ASSERT_TRUE(manual_fix_seen);
    EXPECT_NE(p.captured_log().find("\nFixed (Manual): undated.jpg -> "), std::string::npos) << "the date was written";
    ASSERT_FALSE(summary_title.empty());
    EXPECT_EQ(behind_summary, (std::vector<std::string>{summary_title, summary_title + ".", "", ""}));
    EXPECT_DOUBLE_EQ(p.progress.get(), 1.0);
}

// Holds the run thread on the first log line holding `text`, until the run is cancelled.
class HoldAtLine : public log::Handler {
public:
    HoldAtLine(std::string text, const std::atomic<bool>& cancel) : text_(std::move(text)), cancel_(cancel) {}
    void emit(const log::Record& r) override {
        if (r.message.find(text_) == std::string::npos) return;
        reached = true;
        while (!cancel_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atomic<bool> reached{false};

private:
    std::string text_;
    const std::atomic<bool>& cancel_;
};

TEST_F(ProgressGui, ClosingTheWindowMidRunLeavesNoDialogNorReport) {
    make_app();
    prepare(2, true);
    auto hold = std::make_shared<HoldAtLine>("Date Missing (Ignored)", app->cancel_requested);
    log::logger().add_handler(hold);
    app->show_frame("Step4Progress");
    auto& p = page();
    LogCapture log;
    held_runs->release = true;
    answer_dialogs("OK");
    // A copy without a date is on the list for the manual date fixes when the window is closed.
    ASSERT_TRUE(pump_until([&] { return hold->reached.load(); }, 60000));
    EXPECT_EQ(app->failed_injection_files.size(), 1u);
    std::string handler = interp->text("wm", "protocol", ".", "WM_DELETE_WINDOW");
    ASSERT_FALSE(handler.empty());
    interp->call({handler});
    EXPECT_TRUE(app->closing());
    ASSERT_TRUE(pump_until([&] { return !interp->window_exists("."); }, 60000));
    EXPECT_FALSE(p.busy());
    log::logger().remove_handler(hold);
    EXPECT_FALSE(log.contains("\n" + std::string(60, '=') + "\n--- DATEFIX MANUAL INJECTION ---\n" + std::string(60, '=')));
    EXPECT_TRUE(log.contains("Closing requested while work is in progress: cancelling and waiting for it to stop."));
    EXPECT_FALSE(summary_answered);
}

// A confirmed Cancel: the page, the summary and the saved run log all say the run was cancelled,
// the files never started are named as cancelled, and the fall-back copy made before is listed.
TEST_F(ProgressGui, ACancelledRunSaysSoOnThePageInTheSummaryAndInTheRunLog) {
    make_app();
    prepare(3);
    const fs::path broken = fs::path(app->input_folders[0]) / "broken.jpg";
    write_file(broken, "not a picture");
    auto hold = std::make_shared<HoldAtLine>("Copied as Fallback", app->cancel_requested);
    log::logger().add_handler(hold);
    app->show_frame("Step4Progress");
    auto& p = page();
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    held_runs->release = true;
    answer_dialogs("OK");
    ASSERT_TRUE(pump_until([&] { return hold->reached.load(); }, 60000));
    p.cancel();
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    log::logger().remove_handler(hold);

    EXPECT_TRUE(summary_answered);
    EXPECT_TRUE(summary_cancelled);
    EXPECT_EQ(p.lbl_status.text(), "Processing Cancelled.");
    EXPECT_LT(p.progress.get(), 1.0);
    std::string text;
    for (const auto& e : fs::directory_iterator(data / "ZelvoFolder"))
        if (e.path().filename().string().rfind("Zelvorant_log_", 0) == 0) text = read_file(e.path());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\nProcess Cancelled - Check Extended Log\n"), std::string::npos);
    EXPECT_NE(text.find("\nCancelled: beach.jpg\n"), std::string::npos);
    EXPECT_EQ(text.find("Skipped (Metadata Policy)"), std::string::npos);
    const fs::path fallback = data / "ZelvoFolder" / fs::path(app->input_folders[0]).filename() / "broken.jpg";
    EXPECT_NE(text.find("1 Files Failed and Copied as Fallback\n" + std::string(61, '=') + "\n" + fallback.string()),
              std::string::npos)
        << text;
}

// A run into a ZelvoFolder another run holds processes nothing and says why: on the page, in the
// summary and in its run log.
TEST_F(ProgressGui, ARunRefusedItsZelvoFolderSaysWhy) {
    make_app();
    prepare(2);
    fs::create_directories(*app->output_folder);
    std::string why;
    auto other_run = ZelvoFolderClaim::take(*app->output_folder, &why);
    ASSERT_TRUE(other_run) << why;
    app->show_frame("Step4Progress");
    auto& p = page();
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    held_runs->release = true;
    answer_dialogs("OK");
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));

    EXPECT_TRUE(summary_answered);
    EXPECT_EQ(p.lbl_status.text(), "Processing Stopped: The ZelvoFolder Cannot Be Used.");
    EXPECT_EQ(p.lbl_heading.text(), "Processing Stopped: The ZelvoFolder Cannot Be Used");
    EXPECT_LT(p.progress.get(), 1.0);
    std::string text;
    std::vector<std::string> others;
    for (const auto& e : fs::recursive_directory_iterator(*app->output_folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Zelvorant_log_", 0) == 0) text = read_file(e.path());
        else if (name != std::string(ZELVO_LOCK_NAME)) others.push_back(name);
    }
    EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\nProcess Stopped - The ZelvoFolder Cannot Be Used\n"), std::string::npos) << text;
    EXPECT_NE(text.find("The run was not started: Another Zelvorant run is using this ZelvoFolder: " +
                        *app->output_folder),
              std::string::npos)
        << text;
}

// A stand-in FFmpeg that holds each conversion until the test lets it go, then hands it to the
// real FFmpeg: the k-th conversion to start takes ticket k, says so in "started" and waits on the
// pipe "gate{k}".
class HeldConversions {
public:
    explicit HeldConversions(int count) {
        for (int k = 1; k <= count; ++k) EXPECT_EQ(mkfifo(gate(k).c_str(), 0600), 0);
        const std::string real = FFMPEG_PATH(), d = dir_.path().string();
        ffmpeg_ = (dir_ / "tool" / "ffmpeg").string();
        write_file(ffmpeg_, "#!/bin/sh\n"
                            "case \" $* \" in *\" -i \"*) ;; *) exec '" + real + "' \"$@\" ;; esac\n"
                            "n=1\n"
                            "while ! mkdir '" + d + "'/ticket$n 2>/dev/null; do n=$((n + 1)); done\n"
                            "exec 3<>'" + d + "'/gate$n\n"
                            "echo $n >> '" + d + "'/started\n"
                            "read -r go <&3\n"
                            "exec 3<&-\n"
                            "exec '" + real + "' \"$@\"\n");
        fs::permissions(ffmpeg_, fs::perms::owner_all, fs::perm_options::add);
        fs::create_symlink(FFPROBE_PATH(), dir_ / "tool" / "ffprobe");
        count_ = count;
    }
    ~HeldConversions() {
        for (int k = 1; k <= count_; ++k) let_go(k);
    }
    const std::string& ffmpeg() const { return ffmpeg_; }
    // How many conversions have started and wait (or waited) at their gate.
    int started() const {
        std::error_code ec;
        if (!fs::exists(dir_ / "started", ec)) return 0;
        const std::string s = read_file(dir_ / "started");
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }
    // Lets the k-th conversion go on; false when nothing waits at its gate.
    bool let_go(int k) const {
        const int fd = ::open(gate(k).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        const bool ok = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
        return ok;
    }

private:
    std::string gate(int k) const { return (dir_ / ("gate" + std::to_string(k))).string(); }
    TempDir dir_;
    std::string ffmpeg_;
    int count_ = 0;
};

class PausedRun : public ProgressGui, public ::testing::WithParamInterface<ManagedScreen> {
protected:
    void SetUp() override {
        screen_ = std::make_unique<OnManagedScreen>(GetParam());
        if (!screen_->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << screen_->error();
        ProgressGui::SetUp();
    }
    void TearDown() override {
        ProgressGui::TearDown();
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        screen_.reset();
    }
    // A run over `videos` clips in one folder, each encoded by the held stand-in.
    ui::Step4Progress& start_videos(HeldConversions& held, int videos) {
        const fs::path camera = data / "Camera";
        fs::create_directories(camera);
        for (int i = 0; i < videos; ++i)
            make_video(camera / ("VID_" + std::to_string(100 + i) + ".mov"), {.creation_time = "2021-03-15T10:20:30Z"});
        app->input_folders = {camera.string()};
        app->output_folder = (data / "ZelvoFolder").string();
        auto settings = std::make_shared<RunSettings>();
        settings->img_s = "as original";
        settings->vid_s = "720";
        settings->vid_f = ".mp4";
        settings->ffmpeg_path = held.ffmpeg();
        app->settings = settings;
        app->show_frame("Step4Progress");
        held_runs->release = true;
        answer_dialogs("OK");
        return page();
    }
    std::unique_ptr<OnManagedScreen> screen_;
};

// More videos in one folder than the pool has workers: after Pause the files already handed to
// the pool, those running and those waiting their turn, are all processed. The heading counts them
// down as each ends, the status line moves with them, and only with none left it reads "Paused";
// the run then waits for Resume.
TEST_P(PausedRun, TheHeadingCountsEveryFileHandedToThePoolUntilNoneIsLeft) {
    make_app();
    if (IsSkipped()) return;
    const int workers = run::default_pool_size();
    const int videos = workers + 2;
    HeldConversions held(videos);
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    auto& p = start_videos(held, videos);

    auto heading = [](int left) {
        if (left == 0) return std::string("Paused");
        return "Paused (finishing " + std::to_string(left) + (left == 1 ? " file already queued)" : " files already queued)");
    };
    // Every worker holds a conversion, and the rest wait their turn in the pool.
    ASSERT_TRUE(pump_until([&] { return held.started() == workers; }, 60000)) << held.started();
    p.btn_pause.invoke();
    ASSERT_TRUE(pump_until([&] { return p.lbl_heading.text() == heading(videos); })) << p.lbl_heading.text();
    screenshot("step4_paused_with_queued_files");

    std::string status = p.lbl_status.text();
    for (int k = 1; k <= videos; ++k) {
        SCOPED_TRACE("file " + std::to_string(k));
        // A waiting file starts as a worker comes free, pause or not.
        ASSERT_TRUE(pump_until([&] { return held.started() >= k; }, 60000)) << held.started();
        ASSERT_TRUE(held.let_go(k));
        ASSERT_TRUE(pump_until([&] { return p.lbl_heading.text() == heading(videos - k); }, 60000))
            << p.lbl_heading.text();
        ASSERT_TRUE(pump_until([&] { return p.lbl_status.text() != status; }, 60000)) << "the status line moves";
        status = p.lbl_status.text();
        EXPECT_TRUE(app->paused.load());
        if (k == 2) screenshot("step4_paused_files_ending");
    }
    EXPECT_EQ(status.rfind("Processing... 100%", 0), 0u) << status;
    // With nothing left the run waits for Resume: no report comes while the heading says "Paused".
    pump(500);
    EXPECT_TRUE(p.busy());
    EXPECT_FALSE(summary_answered);
    EXPECT_EQ(p.lbl_heading.text(), "Paused");

    p.btn_pause.invoke();
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    EXPECT_TRUE(summary_answered);
    EXPECT_EQ(fs::exists(data / "ZelvoFolder" / "Camera" / "VID_100.mp4"), true);
}

// Cancel and Yes while files are being converted: once the run has ended, the Cancel button
// behind the summary reads "Cancel" again, disabled, as nothing is being cancelled any more.
TEST_P(PausedRun, BehindTheSummaryCancelNoLongerSaysCancelling) {
    make_app();
    if (IsSkipped()) return;
    HeldConversions held(2);
    tk::ScopedMessageBoxHook yes([](const tk::MessageBoxCall&) { return true; });
    auto& p = start_videos(held, 2);
    ASSERT_TRUE(pump_until([&] { return held.started() >= 1; }, 60000)) << held.started();
    p.btn_cancel.invoke();
    EXPECT_EQ(p.btn_cancel.text(), "Cancelling...");
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    ASSERT_TRUE(summary_answered);
    EXPECT_TRUE(summary_cancelled);
    EXPECT_EQ(cancel_behind_summary, "Cancel, disabled");
}

// A photo the user left out in the duplicate-name question: the summary's caution sends the
// user to the box below it, which names the photo with its folder; the page's log names it too.
TEST_P(PausedRun, TheBoxBelowTheSummarysCautionNamesAFileTheDuplicateNameAnswerLeftOut) {
    make_app();
    if (IsSkipped()) return;
    const fs::path camera = data / "Camera";
    fs::create_directories(camera);
    make_jpeg(camera / "IMG_1.jpg", "2021:03:15 10:00:00", 320, 240);
    make_jpeg(camera / "IMG_1.jpeg", "2021:03:15 10:00:00", 320, 240);  // the same output name
    const std::string left_out = (camera / "IMG_1.jpeg").string();
    app->input_folders = {camera.string()};
    app->output_folder = (data / "ZelvoFolder").string();
    app->conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::vector{left_out});
    auto settings = std::make_shared<RunSettings>();
    settings->img_s = "as original";
    settings->vid_s = "720";
    settings->vid_f = ".mp4";
    settings->conflict_skipped_files = app->conflict_skipped_files;
    app->settings = settings;
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    app->show_frame("Step4Progress");
    auto& p = page();
    held_runs->release = true;
    answer_dialogs("OK");
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    ASSERT_TRUE(summary_answered);
    EXPECT_EQ(summary_title, "Processing Finished with Skipped Files");
    EXPECT_NE(summary_text.find("\nSkipped (User setting): " + left_out + "\n"), std::string::npos) << summary_text;
    EXPECT_NE(p.log_box.get("1.0", "end").find("\nSkipped (User setting): IMG_1.jpeg\n"), std::string::npos);
}

// "H", "M" and "S" of "{label}: Hh Mm Ss" in the run log, as seconds; -1 when it is not there.
long seconds_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("\n" + label + ": ");
    if (at == std::string::npos) return -1;
    long h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str() + at + label.size() + 3, "%ldh %ldm %lds", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

// Videos that encode while the run is paused are being processed: the clock runs on while they
// do and the report counts that time as processing time. Only the time paused with nothing
// running ("Paused") is idle; then the line below the bar gives no estimate.
TEST_P(PausedRun, FilesRunningThroughAPauseAreProcessingTime) {
    make_app();
    if (IsSkipped()) return;
    const int videos = run::default_pool_size();
    HeldConversions held(videos);
    tk::ScopedMessageBoxHook boxes([](const tk::MessageBoxCall&) { return true; });
    auto& p = start_videos(held, videos);

    // Every video is encoding (held at its gate) when Pause is pressed.
    ASSERT_TRUE(pump_until([&] { return held.started() == videos; }, 60000)) << held.started();
    p.btn_pause.invoke();
    ASSERT_EQ(p.lbl_heading.text().rfind("Paused (finishing ", 0), 0u) << p.lbl_heading.text();
    // They go on encoding through the pause while the page's clock counts five seconds of it.
    auto clock = [&] {
        int h = 0, m = 0, s = 0;
        return std::sscanf(p.lbl_time.text().c_str(), "Time Elapsed: %d:%d:%d", &h, &m, &s) == 3 ? h * 3600 + m * 60 + s
                                                                                                  : -1;
    };
    ASSERT_TRUE(pump_until([&] { return clock() >= 0; }, 60000)) << p.lbl_time.text();
    const int paused_at = clock();
    ASSERT_TRUE(pump_until([&] { return clock() >= paused_at + 5; }, 60000))
        << "the clock runs while files do: " << p.lbl_time.text();
    for (int k = 1; k <= videos; ++k) ASSERT_TRUE(held.let_go(k));
    ASSERT_TRUE(pump_until([&] { return p.lbl_heading.text() == "Paused"; }, 60000)) << p.lbl_heading.text();
    const double nothing_runs = run::wall_clock_now();
    EXPECT_EQ(p.lbl_details.text(), "") << "no estimate while nothing runs";
    screenshot("step4_paused_nothing_left");
    p.btn_pause.invoke();
    const double resumed = run::wall_clock_now();
    ASSERT_TRUE(pump_until([&] { return !p.busy() && page_on_top() == "Step0Welcome"; }, 120000));
    ASSERT_TRUE(summary_answered);

    std::string text;
    for (const auto& e : fs::directory_iterator(data / "ZelvoFolder"))
        if (e.path().filename().string().rfind("Zelvorant_log_", 0) == 0) text = read_file(e.path());
    const long total = seconds_after(text, "Total time"), processing = seconds_after(text, "Processing time");
    ASSERT_GE(total, 0) << text;
    ASSERT_GE(processing, 0) << text;
    // Idle is the time paused with nothing running: the run looks every half second, and the page
    // saw "Paused" a moment after the run did; each time line drops its fraction of a second.
    const double paused_idle = resumed - nothing_runs;
    EXPECT_LE(p.state().accumulated_idle_time.load(), paused_idle + 1.0);
    EXPECT_LE(total - processing, paused_idle + 2.0) << text.substr(0, text.find("Input folders"));
    EXPECT_GE(processing, 5) << "the five seconds the videos ran through the pause";
}

INSTANTIATE_TEST_SUITE_P(Screens, PausedRun, ::testing::ValuesIn(MANAGED_SCREENS), managed_screen_name);

}  // namespace
