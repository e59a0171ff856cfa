/*
 * Drives the end-of-run summary dialog through a real Tk window and checks what it shows, what it
 * saves and which message boxes follow. Most tests pass a made-up finished run to a call that
 * blocks until the dialog closes, so a timer set beforehand finds the dialog, copies its state
 * into fixture fields and then presses or closes it. Message boxes are caught by a hook and
 * recorded, and the tests read the copied fields once the call has returned. The last two tests
 * build the dialog object directly, to reach its buttons and keyboard focus without the blocking
 * call.
 */
#include "ui/report/summary_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <regex>

#include "../widgets/gui_fixture.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "tk/message_box.h"
#include "ui/report/final_report.h"

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

const Palette& light() { return WIN11_COLORS.at("light"); }

// Collects message box calls in order. The hook captures this object by pointer, so the log must
// outlive the installed hook: here the log is a fixture member and the hook a local of the test
// body, which goes first.
struct BoxLog {
    std::vector<tk::MessageBoxCall> calls;
    tk::MessageBoxHook hook() {
        return [this](const tk::MessageBoxCall& c) {
            calls.push_back(c);
            return true;
        };
    }
};

// Returns folders as well as files, one level deep and in no defined order.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

// A finished run into `out`: two input folders with the names phones give them, a few copies.
ui::RunReportInput finished_run(const fs::path& out) {
    // The figures agree with each other and with the files SetUp writes: 2 resized plus 1 copied
    // gives 3 files, 1200 + 300 gives the 1500 bytes on disk, and 4800 + 300 gives the 5100 bytes
    // of input. Changing one means changing its partners and the texts the tests expect.
    ui::RunReportInput in;
    in.s.resized_cnt = 2;
    in.s.out_size_resized = 1200;
    in.s.orig_size_resized = 4800;
    in.s.direct_copy_cnt = 1;
    in.s.out_size_direct = 300;
    in.s.orig_size_direct = 300;
    in.s.skipped_metadata_existed = 3;
    in.s.input_files_size = 5100;
    in.total_in = 3;
    in.input_media_cnt = 3;
    in.input_media_sz = 5100;
    // Puts the start 75 seconds in the past, so the run has a duration above zero.
    in.process_start_wall_clock = static_cast<double>(std::time(nullptr)) - 75;
    in.output_folder = out.string();
    in.input_folders = {"/home/ana/Phone/DCIM/Camera", "/home/ana/Phone/Pictures/微信 图片"};
    in.runtime_log_capture = "Resized/converted image: IMG_0001.jpg to .jpg + Metadata\n"
                             "Copied video: VID 旅行.mp4 + Metadata\n";
    return in;
}

class SummaryDialogGui : public GuiTest {
protected:
    // Stops early when the base fixture has no interpreter. Otherwise it points the log folder
    // into the temporary directory, so no test writes into the real user's state folder, and fills
    // the output folder with three media files of 600, 600 and 300 bytes.
    void SetUp() override {
        GuiTest::SetUp();
        if (!in_) return;
        // The program's own log folder, where the run log goes when the output folder refuses it.
        if (const char* state = std::getenv("XDG_STATE_HOME")) saved_state = state;
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        out = dir.path() / "Zelvo 相册";
        fs::create_directories(out / "DCIM");
        write_file(out / "DCIM" / "IMG_0001.jpg", std::string(600, 'x'));
        write_file(out / "DCIM" / "IMG_0002.jpg", std::string(600, 'x'));
        write_file(out / "DCIM" / "VID 旅行.mp4", std::string(300, 'y'));
    }

    // The dialog made by the call under test, once it is up.
    std::string dialog() {
        auto popups = root.popup_windows();
        return popups.empty() ? std::string() : popups.front();
    }
    // Texts of the dialog's labels from the top, and the text box's content.
    std::vector<std::string> label_texts(const std::string& w) {
        // This local list hides the fixture's output folder of the same name.
        std::vector<std::string> out;
        for (const auto& c : descendants(w))
            if (in().text("winfo", "class", c) == "TLabel") out.push_back(in().text(c, "cget", "-text"));
        return out;
    }
    // Returns the content of the first text widget found, or an empty string if there is none. Tk
    // keeps a newline of its own at the end of a text widget; "end-1c" leaves it out, so the
    // result can be compared exactly with the saved file.
    std::string shown_text(const std::string& w) {
        for (const auto& c : descendants(w))
            if (in().text("winfo", "class", c) == "Text") return in().text(c, "get", "1.0", "end-1c");
        return "";
    }

    // Runs final_summary_standard with `act` applied to its dialog once that is up.
    void run_report(const ui::RunReportInput& run, const std::function<void(const std::string&)>& act) {
        // Stays false if the dialog never became visible, which the check after the blocking call
        // reports.
        bool acted = false;
        // Polls every 20 ms by scheduling itself again until the dialog exists and is on screen.
        // Waiting for "viewable" matters because Tk reports a size of 1x1 for a window that has
        // not been laid out yet. The function refers to itself by reference, so it has to stay in
        // scope for as long as the timer may fire.
        std::function<void()> look = [&] {
            std::string d = dialog();
            if (d.empty() || !in().text("winfo", "viewable", d).starts_with("1")) {
                in().after(20, look);
                return;
            }
            // Everything is copied before the action runs, because the action usually destroys the
            // dialog and its widgets can't be queried after that.
            dialog_path = d;
            title = in().text("wm", "title", d);
            resizable = in().text("wm", "resizable", d);
            geometry = in().text("winfo", "width", d) + "x" + in().text("winfo", "height", d);
            labels = label_texts(d);
            text = shown_text(d);
            // True when the dialog itself holds the input grab, which makes it modal.
            grabbed = in().text("grab", "current") == d;
            acted = true;
            act(d);
        };
        // Must be scheduled before the next call: that call returns only after the dialog is gone,
        // so the timer has to fire from within it.
        in().after(20, look);
        ui::final_summary_standard(run, light());
        EXPECT_TRUE(acted) << "the summary dialog never came up";
        EXPECT_FALSE(in().window_exists(dialog_path)) << "the call returns only once the dialog is gone";
    }
    // Finds the widget by its visible text and invokes it as a click would. If the text isn't
    // found, the assertion leaves this helper before an empty widget path is used as a command.
    void press(const std::string& dialog, const std::string& text) {
        std::string w = find_by_text(dialog, text);
        ASSERT_FALSE(w.empty()) << text;
        in().call({w, "invoke"});
    }
    void close_box(const std::string& dialog) {
        // The window manager's close button: the window's WM_DELETE_WINDOW protocol, Tk's
        // default being to destroy it.
        std::string handler = in().text("wm", "protocol", dialog, "WM_DELETE_WINDOW");
        // The protocol query returns a Tcl script, possibly of several words, so it goes through
        // eval instead of being called as one command name.
        if (handler.empty())
            in().destroy(dialog);
        else
            in().call({"eval", handler});
    }
    // Captures the whole X display with ImageMagick's import, falling back to display :0 when
    // DISPLAY is unset. The update first lets Tk finish pending drawing. A failed or timed-out
    // capture fails the test but doesn't stop it.
    void screenshot(const std::string& name) {
        in().update();
        std::string file = "/tmp/shots/i16/" + name + ".png";
        fs::create_directories("/tmp/shots/i16");
        const char* display = std::getenv("DISPLAY");
        auto r = platform::run_process("import", {"-display", display ? display : ":0", "-window", "root", file},
                                       {.timeout = std::chrono::seconds(20)});
        EXPECT_TRUE(r.ok()) << "screenshot " << file << ": " << r.error << r.err;
    }

    void TearDown() override {
        // The environment belongs to the whole test process, so the earlier value is put back, or
        // the variable removed if there was none, before the next test starts.
        if (saved_state) ::setenv("XDG_STATE_HOME", saved_state->c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
        GuiTest::TearDown();
    }
    TempDir dir;
    fs::path out;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string.
    std::optional<std::string> saved_state;
    BoxLog boxes;
    // Snapshot of the dialog seen by the latest run_report; a second run in the same test
    // overwrites these fields, the labels and the grab flag.
    std::string dialog_path, title, resizable, geometry, text;
    std::vector<std::string> labels;
    bool grabbed = false;
};

}  // namespace

TEST_F(SummaryDialogGui, OkSavesOneLogThatBeginsWithTheShownText) {
    tk::ScopedMessageBoxHook hook(boxes.hook());
    auto run = finished_run(out);
    run_report(run, [&](const std::string& d) {
        screenshot("summary_clean");
        press(d, "OK");
    });

    EXPECT_EQ(title, "Zelvorant: Processing Log");
    // Tk answers with one flag for width and one for height, so "0 0" means neither can be
    // changed.
    EXPECT_EQ(resizable, "0 0");
    EXPECT_EQ(geometry, "700x650");
    EXPECT_TRUE(grabbed);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Processing Complete");
    EXPECT_EQ(labels[1], "You can now replace the media files on your phone with those in the ZelvoFolder");
    // The 3 matches the 2 resized and 1 directly copied files of the made-up run.
    EXPECT_NE(text.find("[✓] Successfully Processed:  3 out of 3 files"), std::string::npos) << text;
    EXPECT_NE(text.find("    /home/ana/Phone/Pictures/微信 图片\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("ZelvoFolder: " + out.string() + "\n" + std::string(51, '-') + "\n"));

    std::vector<fs::path> logs;
    // Skips the DCIM folder, which stands in the output folder from the start; what remains is
    // what the dialog saved.
    for (const auto& p : files_in(out))
        if (fs::is_regular_file(p)) logs.push_back(p);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(Zelvorant_log_\d{8}_\d{6}\.txt)")));
    const std::string saved = read_file(logs[0]);
    EXPECT_EQ(saved.substr(0, text.size()), text) << "the file begins with what the dialog showed";
    EXPECT_NE(saved.find("ZelvoFolder Verification Check"), std::string::npos);
    // The output folder was counted again when the report was built: the copies, the log not yet.
    EXPECT_NE(text.find("ZelvoFolder Check: \t-> OK\n"), std::string::npos);
    // 600 + 600 + 300 = 1500 bytes, and 1500 / 1024 = 1.4648, shown as 1.46 KB. Had the new log
    // been counted, the size or the unsupported count would differ.
    EXPECT_NE(saved.find("ZelvoFolder, total number of media files found: 3 (1.46 KB) \n"
                         "ZelvoFolder, total number of unsupported files found: 0 (0.00 B)\n---\nMedia"),
              std::string::npos);
    // The captured runtime messages close the file unchanged, under a heading framed by two rules
    // of 51 equals signs.
    EXPECT_TRUE(saved.ends_with("\n\n" + std::string(51, '=') + "\nRUNTIME MESSAGES\n" + std::string(51, '=') + "\n" +
                                run.runtime_log_capture));

    // Stops the test if the count is wrong, since the following lines index the first call.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Info);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Extended Log Saved");
    EXPECT_EQ(boxes.calls[0].message,
              "Extended Zelvorant log file has been saved in your ZelvoFolder:\n" + logs[0].string());
    EXPECT_EQ(boxes.calls[0].parent, dialog_path);
}

TEST_F(SummaryDialogGui, DeclinedOrClosedSavesNothingAndSaysNothing) {
    tk::ScopedMessageBoxHook hook(boxes.hook());
    // At this point the folder holds just DCIM, so the undefined listing order can't upset the
    // comparison at the end.
    const auto before = files_in(out);
    run_report(finished_run(out), [&](const std::string& d) {
        // Invoking the check box ticks it, as it starts out unticked; OK then closes the dialog
        // without writing a log.
        in().call({find_by_text(d, "Do not save log file"), "invoke"});
        press(d, "OK");
    });
    run_report(finished_run(out), [&](const std::string& d) { close_box(d); });
    // Covers both runs at once: the box log is not cleared between them, so a box from either
    // would be seen here.
    EXPECT_EQ(files_in(out), before);
    EXPECT_TRUE(boxes.calls.empty());
}

// A run log the output folder will not take goes into the program's own log folder, and the box
// says where; when that fails too, the box says the log was not saved, and why.
TEST_F(SummaryDialogGui, ARunLogTheOutputFolderRefusesIsSavedElsewhereOrSaidLost) {
    tk::ScopedMessageBoxHook hook(boxes.hook());
    run_report(finished_run(out), [&](const std::string& d) {
        // Removes the output folder while the dialog is up. The report has been built by then, so
        // it is the save that meets the missing folder.
        fs::remove_all(out);
        press(d, "OK");
    });
    // The save must not bring the removed folder back.
    EXPECT_FALSE(fs::exists(out));
    ASSERT_EQ(boxes.calls.size(), 1u);
    const fs::path logs = dir / "state" / "Zelvorant";
    ASSERT_TRUE(fs::is_directory(logs));
    const auto saved = files_in(logs);
    ASSERT_EQ(saved.size(), 1u);
    // The fallback file starts with the shown text, just as a log in the output folder does.
    EXPECT_EQ(read_file(saved[0]).substr(0, text.size()), text);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Warning);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Extended Log Saved Elsewhere");
    EXPECT_TRUE(boxes.calls[0].message.starts_with("Could not save extended log file in your ZelvoFolder:\n"))
        << boxes.calls[0].message;
    EXPECT_NE(boxes.calls[0].message.find("No such file or directory"), std::string::npos) << boxes.calls[0].message;
    // The warning gives the reason for the first failure and ends with the full path of the file
    // that was written, so the user can find it.
    EXPECT_TRUE(boxes.calls[0].message.ends_with("\n\nIt has been saved here instead:\n" + saved[0].string()))
        << boxes.calls[0].message;
    EXPECT_EQ(boxes.calls[0].parent, dialog_path);

    // Neither folder takes it: a file stands where the log folder would be made.
    write_file(dir / "blocked", "");
    ::setenv("XDG_STATE_HOME", (dir / "blocked").c_str(), 1);
    // Drops the warning of the first run, so the count below concerns the second run alone.
    boxes.calls.clear();
    // The output folder is still missing from the first half, so both places fail: this one
    // because it doesn't exist, the log folder because its parent path is a plain file.
    run_report(finished_run(out), [&](const std::string& d) { press(d, "OK"); });
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Error);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Extended Log Save Error");
    EXPECT_TRUE(boxes.calls[0].message.starts_with("Could not save extended log file:\n")) << boxes.calls[0].message;
    EXPECT_NE(boxes.calls[0].message.find("No such file or directory"), std::string::npos) << boxes.calls[0].message;
    // The error box names both failures, the output folder's reason first and the log folder's
    // after it.
    EXPECT_NE(boxes.calls[0].message.find("\n\nNor in the program's log folder:\n"), std::string::npos)
        << boxes.calls[0].message;
    EXPECT_EQ(boxes.calls[0].parent, dialog_path);
}

// After a cancelled run or one with failures the dialog never tells the user to replace the
// phone's media.
TEST_F(SummaryDialogGui, CancelledAndFailedRunsWarnInsteadOfInviting) {
    tk::ScopedMessageBoxHook hook(boxes.hook());
    const std::string caution =
        "Some files were not processed. Check the log below before you replace any media on your phone.";

    auto cancelled = finished_run(out);
    // The counters still describe a full success, so the flag alone must bring up the cancelled
    // heading and the caution.
    cancelled.cancel_requested = true;
    run_report(cancelled, [&](const std::string& d) {
        screenshot("summary_cancelled");
        close_box(d);
    });
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Processing Cancelled");
    EXPECT_EQ(labels[1], caution);
    EXPECT_NE(text.find("Process Cancelled - Check Extended Log"), std::string::npos);

    // Sets one failure counter per pass, fail_cnt first and unsupported_fail_cnt second, to show
    // that a single failure of either kind is enough to change the heading.
    for (int which = 0; which < 2; ++which) {
        auto failed = finished_run(out);
        (which == 0 ? failed.s.fail_cnt : failed.s.unsupported_fail_cnt) = 1;
        run_report(failed, [&](const std::string& d) { close_box(d); });
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels[0], "Processing Finished with Errors") << which;
        EXPECT_EQ(labels[1], caution) << which;
    }
}

TEST_F(SummaryDialogGui, FeedbackOpensTheFormEachTimeAndTheDialogStays) {
    std::vector<std::string> opened;
    // The last argument receives the address instead of a browser being started, so the test can
    // record what would be opened.
    ui::SummaryDialog d(root, "shown", "log", out.string(), "", light(), ui::summary_headline(false, false),
                        [&](const std::string& url) { opened.push_back(url); });
    in().update();
    d.btn_feedback.invoke();
    d.btn_feedback.invoke();
    EXPECT_EQ(opened, (std::vector<std::string>{FEEDBACK_URL, FEEDBACK_URL}));
    EXPECT_TRUE(d.win.exists());

    // Simulates the pointer entering the button, which brings up its hint. The search starts at
    // the root window "." so that it finds the hint wherever in the widget tree it is created.
    d.btn_feedback.event_generate("<Enter>", 5, 5);
    in().update();
    EXPECT_FALSE(find_by_text(".", "Opens a brief feedback form in your web browser. Your input shapes the future of "
                                    "Zelvorant!")
                     .empty());
    d.btn_feedback.event_generate("<Leave>", 5, 5);

    EXPECT_EQ(d.textbox.get(), "shown");
    // The text can be read by the user but not edited.
    EXPECT_TRUE(d.textbox.read_only());
    EXPECT_FALSE(d.skip_save_var.get());
    // Built directly and not through the blocking call, so the test closes the dialog itself.
    d.win.destroy();
}

// Tab reaches OK, the feedback button and the check box; the space bar presses what has the focus.
TEST_F(SummaryDialogGui, KeyboardReachesEveryControl) {
    tk::ScopedMessageBoxHook hook(boxes.hook());
    ui::SummaryDialog d(root, "shown", "log", out.string(), "", light(), ui::summary_headline(false, false),
                        [](const std::string&) {});
    in().update();
    // Takes the keyboard focus even if the window manager would not give it, since the key events
    // below depend on it.
    d.win.focus_force();
    in().update();
    std::vector<std::string> reached;
    // Eight presses leave room for going round the three controls more than once; the order in
    // which they are reached is not checked.
    for (int i = 0; i < 8; ++i) {
        std::string f = in().text("focus");
        // With no focused widget reported, the key goes to the dialog window itself.
        if (f.empty()) f = d.win.path();
        in().call({"event", "generate", f, "<Tab>"});
        in().update();
        reached.push_back(in().text("focus"));
    }
    auto has = [&](const std::string& w) { return std::find(reached.begin(), reached.end(), w) != reached.end(); };
    EXPECT_TRUE(has(d.btn_ok.path()));
    EXPECT_TRUE(has(d.btn_feedback.path()));
    EXPECT_TRUE(has(d.chk_skip_save.path()));

    // Focus is set directly here, so this part doesn't depend on where the Tab presses ended.
    d.chk_skip_save.focus();
    in().call({"event", "generate", d.chk_skip_save.path(), "<space>"});
    in().update();
    EXPECT_TRUE(d.skip_save_var.get());
    d.btn_ok.focus();
    // The check box was ticked just above, so OK closes the dialog without saving, and no message
    // box may appear.
    in().call({"event", "generate", d.btn_ok.path(), "<space>"});
    EXPECT_TRUE(pump_until([&] { return !d.win.exists(); }));
    EXPECT_TRUE(boxes.calls.empty());
}
