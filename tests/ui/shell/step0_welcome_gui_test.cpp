/*
 * Runs the welcome page in a real window and checks when Start comes on and what a press leads to.
 * Tests that change options do so before make_app(), because the app is built from them; they then
 * pump the event loop until Start is enabled and press it. The outcome is read from the message
 * boxes caught by a hook, the log lines, the encoder probe counts and the page on top. The last
 * suite repeats one press on managed screens, with a key sent through the X server instead of a
 * generated event.
 */
#include "ui/shell/step0_welcome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "managed_screens.h"
#include "platform/process.h"
#include "shell_gui_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "ui/widgets/windows.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Stands in for the user at message boxes: each call is recorded and gets `answer` back, where
// false means No to a yes/no question. The hook keeps a pointer to this object, so declare the
// BoxLog before the ScopedMessageBoxHook; it is then destroyed after it.
struct BoxLog {
    std::vector<tk::MessageBoxCall> calls;
    bool answer = false;
    tk::MessageBoxHook hook() {
        return [this](const tk::MessageBoxCall& c) {
            calls.push_back(c);
            return answer;
        };
    }
};

// Encoder probes that count their calls; the check runs the real stand-in list check.
struct CountingEncoders {
    int checks = 0, best = 0;
    std::string probed;
    // Both probes write through `this`, so a press on Start that may reach them has to happen
    // while this object is alive. `real` is captured by value because the local is gone once
    // services() returns.
    ui::EncoderServices services() {
        auto real = ui::default_encoder_services();
        return {[this, real](const std::string& ffmpeg) {
                    ++checks;
                    probed = ffmpeg;
                    return real.check_advanced_encoders(ffmpeg);
                },
                [this] {
                    // A fixed answer keeps this probe independent of the graphics hardware on the
                    // machine running the tests.
                    ++best;
                    return std::string("h264_nvenc");
                }};
    }
};

// Keeps the matching lines in their logged order, repeats included, so a test can compare a whole
// sequence and ignore unrelated messages. rfind(p, 0) can only match at position 0, which makes it
// a prefix test.
std::vector<std::string> only_starting_with(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        for (const auto& p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                // Without the break, a line that matches two prefixes would be listed twice.
                break;
            }
    return out;
}

}  // namespace

class WelcomeGui : public ShellGuiTest {
protected:
    // Looks the page up again at each call. A missing page makes at() throw and a page of another
    // type makes the cast throw, so neither yields a bad reference.
    ui::Step0Welcome& welcome() { return dynamic_cast<ui::Step0Welcome&>(*app->frames.at("Step0Welcome")); }
    bool start_enabled() { return welcome().btn_start.state() == ui::State::Normal; }
    // Calls the handler directly, not the button, so it also works while Start is disabled. That
    // is how the tests reach the "Start action blocked" messages.
    void press_start() { welcome().on_start(); }
    std::string page_now() { return page_on_top(); }

    // Opens the encoder dialog through Start and answers it with `act` once it is up.
    void press_start_and_answer_dialog(const std::function<void(const std::string& dialog)>& act) {
        std::string seen;
        std::function<void()> look;
        // Polls every 20 ms: with no popup yet it schedules itself again, and once there is one it
        // stops rescheduling and answers it.
        look = [&] {
            auto popups = app->window().popup_windows();
            if (popups.empty()) {
                interp->after(20, look);
                return;
            }
            // Title and resizability are read before `act` runs, because `act` closes the dialog
            // and its window path is no use afterwards.
            seen = popups.front();
            dialog_title = interp->text("wm", "title", seen);
            // "wm resizable" reports width and height as two flags; "0 0" means the user can
            // change neither.
            dialog_geometry_ok = interp->text("wm", "resizable", seen) == "0 0";
            screenshot("encoder_dialog");
            act(seen);
        };
        // The timer has to be set before the press. The dialog is answered from within
        // press_start(), and `seen` is checked as soon as that returns, so `look` must get its
        // turn while the press is still being handled.
        interp->after(20, look);
        press_start();
        EXPECT_FALSE(seen.empty()) << "the encoder dialog never opened";
    }

    // Both are filled in by press_start_and_answer_dialog() for the test to check afterwards;
    // without a dialog they keep these starting values.
    std::string dialog_title;
    bool dialog_geometry_ok = false;
};

TEST_F(WelcomeGui, StartWaitsForTheUpdateCheckThenThreeMoreLooks) {
    LogCapture log;
    auto o = options();
    // The check stays running until held.end(), so the test decides when the update thread
    // finishes.
    o.update_check = held.fn();
    make_app(o);
    EXPECT_FALSE(start_enabled());
    // Longer than the 600 ms in which a gate with no check running would have enabled Start, so a
    // gate that ignored the thread would be caught here.
    pump(700);
    EXPECT_FALSE(start_enabled()) << "Start must stay off while the update check runs";
    EXPECT_TRUE(app->update_thread.is_alive());

    // A press while the check runs is refused with a log line only.
    press_start();
    EXPECT_TRUE(log.contains("Start action blocked: Updater thread is still running."));
    EXPECT_EQ(page_now(), "Step0Welcome");
    EXPECT_FALSE(app->encoder_checked);

    held.end();
    auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return !app->update_thread.is_alive(); }, 10000));
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }, 10000));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
    // Start comes on at the fourth quiet look, which is three periods of 200 ms after the first,
    // so 600 ms at the least. The bound of 550 leaves 50 ms for timer inaccuracy.
    EXPECT_GE(waited.count(), 550) << "three more looks, 200 ms apart";
}

TEST_F(WelcomeGui, APopupHoldsStartUntilItClosesAndALaterOneDoesNot) {
    LogCapture log;
    make_app();
    ui::Toplevel popup(app->window(), {.title = "popup", .width = 200, .height = 100});
    ASSERT_TRUE(pump_until([&] { return welcome().updater_buffer_count() >= 3; }, 10000));
    // More than one 200 ms period, so at least one further look happens with the popup open. The
    // count must stay at 3 and not run on.
    pump(300);
    EXPECT_FALSE(start_enabled());
    EXPECT_EQ(welcome().updater_buffer_count(), 3);
    press_start();
    EXPECT_TRUE(log.contains("Start action blocked: A popup is still waiting for user selection."));

    popup.destroy();
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }, 5000));

    // Once on, a popup that opens later leaves Start on.
    ui::Toplevel later(app->window(), {.title = "later", .width = 200, .height = 100});
    // Covers two look periods, enough for a further look to have turned Start off again.
    pump(500);
    EXPECT_TRUE(start_enabled());
    later.destroy();

    // Shown again (after a run), the page disables Start and enables it 600 ms later.
    app->show_frame("Step0Welcome");
    // Checked before the event loop runs again, so show_frame() itself has to disable the button.
    EXPECT_FALSE(start_enabled());
    auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }, 10000));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
    EXPECT_GE(waited.count(), 550);
}

TEST_F(WelcomeGui, MissingExifToolShowsTheErrorBoxOnly) {
    LogCapture log;
    BoxLog boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    auto o = options();
    CountingEncoders enc;
    o.encoders = enc.services();
    o.tool_paths.exiftool = (tools.path() / "nowhere" / "exiftool").string();
    // FFmpeg missing too, with a copy on the search path: only the error box comes.
    o.tool_paths.ffmpeg = (tools.path() / "nowhere" / "ffmpeg").string();
    TempDir bin;
    write_fake_ffmpeg(bin.path() / "ffmpeg", {"libx264"});
    ScopedEnv env;
    // Replaces the whole search path, so an FFmpeg installed on the machine cannot be found in
    // place of the fake one.
    env.set("PATH", bin.path().string());
    make_app(o);
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));

    press_start();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Error);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Error - Missing Dependencies");
    // The text before the first blank line is the list of problems. Comparing it as a whole shows
    // that the missing FFmpeg, which has a substitute on the search path, is not listed next to
    // ExifTool.
    EXPECT_EQ(boxes.calls[0].message.substr(0, boxes.calls[0].message.find("\n\n")),
              "ExifTool not found at: " + o.tool_paths.exiftool);
    EXPECT_NE(boxes.calls[0].message.find("Zelvorant cannot proceed because these essential files are missing."),
              std::string::npos);
    EXPECT_EQ(boxes.calls[0].parent, welcome().frame().path());
    EXPECT_EQ(page_now(), "Step0Welcome");
    EXPECT_FALSE(app->encoder_checked);
    // The refusal comes before the encoder probe, and because encoder_checked stays false a later
    // press can still run it.
    EXPECT_EQ(enc.checks, 0);
    EXPECT_TRUE(start_enabled());
    EXPECT_TRUE(only_starting_with(log.messages(), {"Start action", "FFmpeg", "Advanced"}).empty());
}

TEST_F(WelcomeGui, FfmpegOnlyOnTheSearchPathAsksFirst) {
    LogCapture log;
    BoxLog boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    TempDir bin;
    const std::string path_ffmpeg = write_fake_ffmpeg(bin.path() / "ffmpeg", {"libx264", "h264_nvenc", "h264_qsv"});
    write_file(bin.path() / "ffprobe", "#!/bin/sh\n");
    // Adds the owner's permissions to those already set, execute included, so the file counts as a
    // program on the search path.
    std::filesystem::permissions(bin.path() / "ffprobe", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    ScopedEnv env;
    env.set("PATH", bin.path().string());

    auto o = options();
    CountingEncoders enc;
    o.encoders = enc.services();
    o.tool_paths.ffmpeg = (tools.path() / "gone" / "ffmpeg").string();
    o.tool_paths.ffprobe = (tools.path() / "gone" / "ffprobe").string();
    make_app(o);
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));

    // No: back on the welcome page, nothing probed.
    boxes.answer = false;
    press_start();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::YesNo);
    EXPECT_EQ(boxes.calls[0].question_icon, tk::QuestionIcon::Warning);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Warning - Missing Dependencies");
    EXPECT_EQ(boxes.calls[0].message,
              "Bundled Tools/ffmpeg is missing. Alternative found in system path: " + path_ffmpeg +
                  "\nBundled Tools/ffprobe is missing. Alternative found in system path: " +
                  (bin.path() / "ffprobe").string() + "\n\nDo you want to continue anyway?");
    EXPECT_EQ(page_now(), "Step0Welcome");
    EXPECT_FALSE(app->encoder_checked);

    // Yes: the probe runs the copy on the search path; three of four encoders is not enough.
    boxes.answer = true;
    // The earlier No was not remembered: the same question comes a second time, which brings the
    // box count to 2.
    press_start();
    EXPECT_EQ(boxes.calls.size(), 2u);
    EXPECT_TRUE(app->encoder_checked);
    EXPECT_EQ(enc.checks, 1);
    EXPECT_EQ(enc.probed, path_ffmpeg);
    // The fake lists libx264 first, but the log names it last: the message follows the program's
    // own order, not FFmpeg's.
    EXPECT_EQ(only_starting_with(log.messages(), {"FFmpeg encoders", "Advanced video"}),
              (std::vector<std::string>{"FFmpeg encoders found: h264_nvenc, h264_qsv, libx264",
                                        "Advanced video encoders NOT found."}));
    // 12 is the set without widening; with all four encoders present it grows to 17, as the next
    // test shows.
    EXPECT_EQ(current_exts()->VIDEO_EXTS.size(), 12u);
    // The app keeps the configured path even though the probe ran the copy from the search path.
    EXPECT_EQ(app->ffmpeg_path, o.tool_paths.ffmpeg);
    EXPECT_EQ(page_now(), "Step1SelectInputs");
}

TEST_F(WelcomeGui, AllFourEncodersWidenTheSetsAndYesEnablesThem) {
    LogCapture log;
    auto o = options();
    CountingEncoders enc;
    o.encoders = enc.services();
    // "H264_QSV" is in capitals on purpose: names are matched without regard to case and logged in
    // lower case.
    o.tool_paths.ffmpeg = write_fake_ffmpeg(tools.path() / "FFmpeg" / "ffmpeg",
                                            {"libx264", "h264_amf", "h264_nvenc", "H264_QSV"});
    make_app(o);
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));

    bool widened_while_open = false;
    press_start_and_answer_dialog([&](const std::string& dialog) {
        // Sampled while the dialog is still open, to show that the extension sets grow as soon as
        // the encoders are found and do not wait for the answer.
        widened_while_open = current_exts()->VIDEO_EXTS.size() == 17u;
        // The rest of the program takes no input while the question is open.
        EXPECT_EQ(interp->text("grab", "current"), dialog);
        std::string yes = find_by_text(dialog, "Yes, Enable");
        ASSERT_FALSE(yes.empty());
        EXPECT_FALSE(find_by_text(dialog, "No, Keep Default").empty());
        EXPECT_FALSE(find_by_text(dialog, "FFmpeg with Advanced Video Encoders Detected").empty());
        interp->call({yes, "invoke"});
    });
    EXPECT_EQ(dialog_title, "Zelvorant: Advanced Encoders Detected");
    EXPECT_TRUE(dialog_geometry_ok);
    EXPECT_TRUE(widened_while_open);
    EXPECT_TRUE(app->use_advanced_encoders);
    EXPECT_EQ(enc.best, 1);
    EXPECT_EQ(current_exts()->VALID_EXTENSIONS.size(), 26u);
    EXPECT_EQ(only_starting_with(log.messages(), {"FFmpeg encoders", "Advanced video", "User selected"}),
              (std::vector<std::string>{"FFmpeg encoders found: h264_nvenc, h264_amf, h264_qsv, libx264",
                                        "Advanced video encoders found in FFmpeg (h264_nvenc, h264_amf, h264_qsv, libx264).",
                                        "User selected to ENABLE advanced video encoders."}));
    EXPECT_EQ(page_now(), "Step1SelectInputs");

    // Later presses check the tools again but never probe again.
    app->show_frame("Step0Welcome");
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    press_start();
    EXPECT_EQ(enc.checks, 1);
    EXPECT_EQ(enc.best, 1);
    EXPECT_EQ(page_now(), "Step1SelectInputs");
}

TEST_F(WelcomeGui, ClosingTheEncoderDialogKeepsTheDefault) {
    LogCapture log;
    auto o = options();
    CountingEncoders enc;
    o.encoders = enc.services();
    o.tool_paths.ffmpeg = write_fake_ffmpeg(tools.path() / "FFmpeg" / "ffmpeg",
                                            {"h264_nvenc", "h264_amf", "h264_qsv", "libx264"});
    make_app(o);
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    press_start_and_answer_dialog([&](const std::string& dialog) {
        // The title bar's close button.
        std::string handler = interp->text("wm", "protocol", dialog, "WM_DELETE_WINDOW");
        if (handler.empty())
            interp->destroy(dialog);
        else
            interp->call({handler});
    });
    EXPECT_TRUE(log.contains("User selected to KEEP DEFAULT video encoders."));
    EXPECT_FALSE(app->use_advanced_encoders);
    // The best encoder is looked up only after a Yes; the test above expects one lookup.
    EXPECT_EQ(enc.best, 0);
    // Declining the encoders does not take .flv out of the accepted extensions.
    EXPECT_TRUE(has_ext(current_exts()->VALID_EXTENSIONS, ".flv"));
    EXPECT_EQ(page_now(), "Step1SelectInputs");
}

TEST_F(WelcomeGui, LayoutFollowsTheScreenHeight) {
    make_app();
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    // The expected weight depends on the display the test runs on, so a single run covers only one
    // of the two layouts.
    const bool low = interp->screen_height() < 900;
    ASSERT_TRUE(welcome().has_logo());
    EXPECT_EQ(interp->text("grid", "rowconfigure", welcome().frame().path(), 5, "-weight"), low ? "2" : "1");
    EXPECT_FALSE(find_by_text(welcome().frame().path(), "Zelvo down your phone in 3 simple steps").empty());
    EXPECT_FALSE(find_by_text(welcome().frame().path(), std::string(APP_VERSION)).empty());
    screenshot("welcome");
}

TEST_F(WelcomeGui, AnOpenTooltipIsNoPopup) {
    make_app();
    interp->update();
    // The generated event opens the tooltip without moving the real pointer.
    welcome().btn_start.event_generate("<Enter>");
    interp->update();
    std::vector<std::string> toplevels;
    // A widget that is its own toplevel is a separate window. The tooltip is found this way
    // because its path lies below the button's.
    for (const auto& w : descendants(welcome().btn_start.path()))
        if (interp->text("winfo", "toplevel", w) == w) toplevels.push_back(w);
    EXPECT_EQ(toplevels.size(), 1u) << "the tooltip should be open";
    EXPECT_FALSE(app->popup_open());
    EXPECT_TRUE(pump_until([&] { return start_enabled(); }, 10000));
    welcome().btn_start.event_generate("<Leave>");
}

TEST_F(WelcomeGui, KeyboardAloneReachesStartAndRunsTheToolCheck) {
    BoxLog boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    auto o = options();
    CountingEncoders enc;
    o.encoders = enc.services();
    const std::string exiftool = o.tool_paths.exiftool;
    std::filesystem::remove(exiftool);
    make_app(o);
    // Takes the keyboard even if the window manager has not given it to this window; without it
    // the generated keys might have no focused widget to go to.
    interp->call({"focus", "-force", "."});
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    const std::string start = welcome().btn_start.path();
    auto focused = [&] { return interp->text("focus"); };
    auto press = [&](const char* key) {
        // "focus" returns an empty string when no window of the application has the keyboard; the
        // key then goes to the main window.
        const std::string at = focused();
        interp->call({"event", "generate", at.empty() ? "." : at, key});
        interp->update();
    };

    // Start is the one control of the page on top: Tab lands on it and stays there, never on a
    // control of the pages beneath.
    for (int i = 0; i < 3; ++i) {
        press("<Key-Tab>");
        EXPECT_EQ(focused(), start) << "Tab " << i + 1;
    }
    press("<Key-space>");
    ASSERT_EQ(boxes.calls.size(), 1u) << "the tool check runs before anything else";
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Error - Missing Dependencies");
    EXPECT_EQ(page_now(), "Step0Welcome");

    // The tools are looked up afresh at each press, so putting the file back is enough for the
    // next one to get through.
    write_file(exiftool, "#!/bin/sh\n");
    ASSERT_EQ(focused(), start);
    press("<Key-Return>");
    EXPECT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(app->encoder_checked);
    EXPECT_EQ(enc.checks, 1);
    EXPECT_EQ(page_now(), "Step1SelectInputs");
    EXPECT_TRUE(app->frames.at("Step1SelectInputs")->frame().has_focus()) << "focus: " << focused();
}

namespace {

// Opens the screen before the base SetUp, so the window is made on it, and tears down in reverse:
// the app first, then the screen it was shown on. The scaling factors are set through free
// functions and would carry over to later tests, hence the reset to 1.0.
class WelcomeOnScreen : public WelcomeGui, public ::testing::WithParamInterface<ManagedScreen> {
protected:
    void SetUp() override {
        screen_ = std::make_unique<OnManagedScreen>(GetParam());
        if (!screen_->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << screen_->error();
        WelcomeGui::SetUp();
    }
    void TearDown() override {
        WelcomeGui::TearDown();
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        screen_.reset();
    }
    std::unique_ptr<OnManagedScreen> screen_;
};

// Start is drawn as the default: the real Return presses it wherever the keyboard is on the
// page, without Tab first.
TEST_P(WelcomeOnScreen, ReturnPressesStart) {
    BoxLog boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    auto o = options();
    std::filesystem::remove(o.tool_paths.exiftool);  // Start's first step then says so in a box
    make_app(o);
    // A skip raised inside make_app() only leaves that function, so the test has to return by
    // itself.
    if (IsSkipped()) return;
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    ASSERT_TRUE(pump_until([&] { return start_enabled(); }));
    // A non-empty focus means this application has the keyboard. xdotool sends the key to
    // whichever window has it, so pressing earlier could lose the key.
    ASSERT_TRUE(pump_until([&] { return !interp->text("focus").empty(); })) << "the window has the keyboard";
    // Makes sure that Return works through the page and not through the button's own key binding.
    EXPECT_NE(interp->text("focus"), welcome().btn_start.path()) << "the keyboard is not on Start yet";
    screenshot("welcome_before_return");
    auto r = platform::run_process("xdotool", {"key", "Return"}, {.timeout = std::chrono::seconds(10)});
    ASSERT_TRUE(r.ok()) << r.error << r.err;
    // The key arrives through the X server some time after xdotool has finished, so the event loop
    // has to run until the box is recorded.
    ASSERT_TRUE(pump_until([&] { return !boxes.calls.empty(); })) << "Start was pressed";
    EXPECT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Error - Missing Dependencies");
}

INSTANTIATE_TEST_SUITE_P(Screens, WelcomeOnScreen, ::testing::ValuesIn(MANAGED_SCREENS), managed_screen_name);

}  // namespace
