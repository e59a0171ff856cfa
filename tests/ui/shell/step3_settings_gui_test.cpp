/*
 * Checks the settings page in a real window: the folder summary and its tooltips, the size
 * estimate, the menus and the run record that Start builds. The tests put folders and scan totals
 * straight into the app object and then call show_frame(), which is when the page reads them, so a
 * later change to that state needs another show_frame(). Start leads on to the progress page,
 * which is why tests that press it repeatedly show the settings page again in between.
 */
#include "ui/shell/step3_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/engine/zelvo_folder.h"
#include "shell_gui_fixture.h"
#include "support/temp_dir.h"
#include "tk/message_box.h"
#include "ui/shell/settings_choices.h"

using namespace zelvo;
using namespace zelvo::test;

class SettingsGui : public ShellGuiTest {
protected:
    ui::Step3Settings& page() { return dynamic_cast<ui::Step3Settings&>(*app->frames.at("Step3Settings")); }
    // Turns a menu value into the position that choose() takes. A value not in the list gives
    // values.size(), one past the last valid index, so pass only values that are in it.
    int index_of(const std::vector<std::string>& values, const std::string& v) {
        return static_cast<int>(std::find(values.begin(), values.end(), v) - values.begin());
    }
};

TEST_F(SettingsGui, FirstVisitShowsTheDefaultsAndTheSummary) {
    make_app();
    // 130 characters in all. The summary keeps the first 60 and the last 60 and puts "..." in
    // place of the 10 between them.
    const std::string long_out = "/" + std::string(129, 'o');
    app->input_folders = {"/photos/one"};
    app->output_folder = long_out;
    app->show_frame("Step3Settings");
    auto& p = page();
    EXPECT_EQ(p.img_size_menu.get(), "1080 (Recommended)");
    EXPECT_EQ(p.vid_size_menu.get(), "720 (Recommended)");
    EXPECT_EQ(p.vid_fmt_menu.get(), "Mixed (+mp4)");
    EXPECT_EQ(p.img_size_menu.values(), ui::IMAGE_SIZE_VALUES);
    EXPECT_EQ(p.vid_size_menu.values(), ui::VIDEO_SIZE_VALUES);
    EXPECT_EQ(p.vid_fmt_menu.values(), ui::VIDEO_FORMAT_VALUES);
    EXPECT_EQ(p.input_title_lbl.text(), "1 Input Folders:");
    EXPECT_EQ(p.input_summary_lbl.get(), "/photos/one");
    EXPECT_TRUE(p.input_summary_lbl.read_only());
    EXPECT_EQ(p.output_summary_lbl.text(), long_out.substr(0, 60) + "..." + long_out.substr(long_out.size() - 60));
    EXPECT_FALSE(p.lbl_img_desc.text().empty());
    EXPECT_FALSE(p.lbl_vid_desc.text().empty());
    EXPECT_FALSE(p.lbl_vid_fmt_desc.text().empty());
    EXPECT_FALSE(p.lbl_estimation.text().empty());

    // Back, then Next again: the lists follow the window's state, the choices stay.
    p.vid_size_menu.choose(index_of(ui::VIDEO_SIZE_VALUES, "1080"));
    p.btn_back.invoke();
    EXPECT_EQ(page_on_top(), "Step2SelectOutput");
    app->input_folders = {"/a", "/b"};
    app->show_frame("Step3Settings");
    // The default was 720, so this shows that showing the page again does not reset the menus,
    // while the folder summary below is rebuilt.
    EXPECT_EQ(p.vid_size_menu.get(), "1080");
    EXPECT_EQ(p.input_title_lbl.text(), "2 Input Folders:");
    EXPECT_EQ(p.input_summary_lbl.get(), "/a\n/b");
}

// Folder names are shown escaped: one line per input folder, and no control turns a name around.
TEST_F(SettingsGui, TheSummaryShowsNamesEscaped) {
    make_app();
    // The first name contains a line break and the bytes E2 80 AE, which are U+202E, the
    // right-to-left override. Once both are escaped, the only real line break left in the summary
    // is the one between the two folders.
    app->input_folders = {"/a\n/b\xE2\x80\xAE", "/c"};
    app->output_folder = "/out\r\x1b[2K";
    app->show_frame("Step3Settings");
    auto& p = page();
    EXPECT_EQ(p.input_summary_lbl.get(), "/a\\n/b\\u202e\n/c");
    EXPECT_EQ(p.output_summary_lbl.text(), "/out\\r\\x1b[2K");
}

// A folder the summary shortens, or whose end the card cuts, shows whole in a tooltip; one shown
// whole (its escape character escaped) has none.
TEST_F(SettingsGui, ShortenedFoldersShowWholeInATooltip) {
    make_app();
    std::string long_in = "/home/user/Pictures/Phone backup 2024/WhatsApp Images received from the family group";
    while (long_in.size() < 150) long_in += "/summer holidays";
    // The loop may overshoot, so the name is cut back to exactly 150 characters.
    long_in.resize(150);
    const std::string long_out = "/" + std::string(129, 'o');
    // The backslash is shown escaped, so the displayed text differs from the name although nothing
    // is left out. A tooltip decided by comparing those two strings would wrongly open for this
    // folder.
    app->input_folders = {"/photos/one\\two", long_in};
    app->output_folder = long_out;
    app->show_frame("Step3Settings");
    auto& p = page();
    interp->update();
    const std::string& text = p.input_summary_lbl.text_path();
    // A reference, not a copy: the path is empty while no tooltip is open, and the checks below
    // rely on seeing it change.
    const std::string& tip = p.input_tip->window();
    // The second round moves the pointer from the shortened folder back to the first one, which
    // has to close the tooltip that is open by then.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < app->input_folders.size(); ++i) {
            SCOPED_TRACE(app->input_folders[i]);
            // Tk counts text lines from 1, so folder 0 is at "1.0". dlineinfo returns x, y, width,
            // height and baseline, or nothing for a line that is not visible, hence the check for
            // five elements.
            const auto line = interp->call({text, "dlineinfo", std::to_string(i + 1) + ".0"}).value.elements();
            ASSERT_EQ(line.size(), 5u);
            // Half the height below the top edge, so the pointer is in the middle of the line
            // whatever the font size.
            const int y = static_cast<int>(line[1].as_int().value_or(0) + line[3].as_int().value_or(0) / 2);
            interp->call({"event", "generate", text, "<Motion>", "-x", 10, "-y", y});
            interp->update();
            if (i == 0) {
                EXPECT_TRUE(tip.empty()) << "no tooltip for a folder shown whole";
                continue;
            }
            ASSERT_FALSE(tip.empty()) << "a tooltip for the shortened folder";
            EXPECT_EQ(p.input_tip->text(), long_in);
            if (round == 0) screenshot("settings_folder_tooltip");
        }
    interp->call({"event", "generate", text, "<Leave>"});
    interp->update();
    EXPECT_TRUE(tip.empty());

    // The ZelvoFolder's line the same.
    ASSERT_NE(p.output_summary_lbl.text(), long_out);
    interp->call({"event", "generate", p.output_summary_lbl.path(), "<Enter>"});
    interp->update();
    ASSERT_FALSE(p.output_tip->window().empty());
    EXPECT_EQ(p.output_tip->text(), long_out);
    interp->call({"event", "generate", p.output_summary_lbl.path(), "<Leave>"});
    app->output_folder = "/home/user/ZelvoFolder";
    app->show_frame("Step3Settings");
    interp->update();
    interp->call({"event", "generate", p.output_summary_lbl.path(), "<Enter>"});
    interp->update();
    EXPECT_TRUE(p.output_tip->window().empty()) << "a folder shown whole has no tooltip";
}

TEST_F(SettingsGui, EstimateForAKnownScanTotal) {
    make_app();
    // 1 GB of images and 2 GB of videos in units of 1024. The expected 614.40 MB is a fifth of
    // each: 204.80 MB for the images and 409.60 MB for the videos.
    app->total_input_img_size = 1073741824ull;
    app->total_input_vid_size = 2147483648ull;
    app->show_frame("Step3Settings");
    auto& p = page();
    const std::string tail = "\n(assuming all original images are 3000px and all original videos are 1080p/20Mbps)";
    EXPECT_EQ(p.lbl_estimation.text(),
              "Input Media Size: 3.00 GB \u279C Estimated size in ZelvoFolder: 614.40 MB" + tail);

    p.vid_size_menu.choose(index_of(ui::VIDEO_SIZE_VALUES, "skip"));
    // Skipping videos takes out their 409.60 MB and leaves the images' share. The input size stays
    // at 3.00 GB because it describes what was scanned.
    EXPECT_EQ(p.lbl_estimation.text(),
              "Input Media Size: 3.00 GB \u279C Estimated size in ZelvoFolder: 204.80 MB" + tail);
    EXPECT_EQ(p.lbl_vid_fmt_desc.text(), "");
    // "instate" answers 1 or 0. The format means nothing without videos, so its menu is disabled
    // until a size is chosen again.
    EXPECT_EQ(interp->text(p.vid_fmt_menu.path(), "instate", "disabled"), "1");

    p.vid_size_menu.choose(index_of(ui::VIDEO_SIZE_VALUES, "720 (Recommended)"));
    EXPECT_EQ(interp->text(p.vid_fmt_menu.path(), "instate", "disabled"), "0");
    EXPECT_EQ(p.lbl_vid_fmt_desc.text(), ui::format_description("Mixed (+mp4)"));
    screenshot("settings");
}

TEST_F(SettingsGui, StartProcessingBuildsTheRunSettingsForEveryChoice) {
    make_app();
    auto skip = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"/in/dup.jpg"});
    app->conflict_skipped_files = skip;
    app->use_advanced_encoders = true;
    app->show_frame("Step3Settings");
    auto& p = page();

    for (int i = 0; i < static_cast<int>(ui::IMAGE_SIZE_VALUES.size()); ++i) {
        p.img_size_menu.choose(i);
        p.btn_start.invoke();
        ASSERT_TRUE(app->settings);
        EXPECT_EQ(app->settings->img_s, ui::size_key(ui::IMAGE_SIZE_VALUES[i]));
        EXPECT_EQ(page_on_top(), "Step4Progress");
        app->show_frame("Step3Settings");
    }
    for (int i = 0; i < static_cast<int>(ui::VIDEO_SIZE_VALUES.size()); ++i) {
        p.vid_size_menu.choose(i);
        for (int j = 0; j < static_cast<int>(ui::VIDEO_FORMAT_VALUES.size()); ++j) {
            // The format is expected in the record for every size, also for "skip", which disables
            // this menu.
            p.vid_fmt_menu.set(ui::VIDEO_FORMAT_VALUES[j]);
            auto before = app->settings;
            p.btn_start.invoke();
            ASSERT_NE(app->settings, before) << "a fresh record at every press";
            EXPECT_EQ(app->settings->vid_s, ui::size_key(ui::VIDEO_SIZE_VALUES[i]));
            EXPECT_EQ(app->settings->vid_f, ui::VIDEO_FORMAT_VALUES[j]);
            EXPECT_EQ(app->settings->ffmpeg_path, paths.ffmpeg);
            // Compares the pointers: the record shares the app's list of skipped files and does
            // not copy it.
            EXPECT_EQ(app->settings->conflict_skipped_files.get(), skip.get());
            EXPECT_TRUE(app->settings->use_advanced_encoders);
            app->show_frame("Step3Settings");
        }
    }
    // The menus as the user left them: the last image size and "2160" for videos.
    EXPECT_EQ(app->settings->img_s, "4000");
    EXPECT_EQ(app->settings->vid_s, "2160");
}

TEST_F(SettingsGui, EverythingFitsInTheWindow) {
    make_app();
    app->input_folders = {"/home/user/Pictures/Phone backup/DCIM/Camera", "/home/user/Pictures/Phone backup/WhatsApp",
                          "/home/user/Pictures/Phone backup/Screenshots"};
    app->output_folder = "/home/user/ZelvoFolder";
    // 5 GB of images and 12 GB of videos.
    app->total_input_img_size = 5368709120ull;
    app->total_input_vid_size = 12884901888ull;
    app->show_frame("Step3Settings");
    auto& p = page();
    // The longest descriptions are two lines.
    p.img_size_menu.choose(index_of(ui::IMAGE_SIZE_VALUES, "1440 (Quality)"));
    p.vid_size_menu.choose(index_of(ui::VIDEO_SIZE_VALUES, "600 (Storage Saver)"));
    // Lets Tk work out the layout with the new texts; the sizes read below would otherwise be the
    // old ones.
    interp->update();
    // The requested height is compared because the actual height is limited by the space the page
    // gets and would not show that something is cut off.
    EXPECT_LE(p.frame().req_height(), app->page_area_height());
    EXPECT_TRUE(p.btn_start.is_viewable());
    const int bottom = p.btn_start.root_y() + p.btn_start.height();
    EXPECT_LE(bottom, app->window().root_y() + app->window().height());
    screenshot("settings_long");
}

TEST_F(SettingsGui, KeyboardFocusDropDownListAndAMessageBoxWithALongPath) {
    make_app();
    app->input_folders = {"/home/user/Pictures/Phone backup/DCIM/Camera"};
    app->output_folder = "/home/user/ZelvoFolder";
    interp->call({"focus", "-force", "."});
    app->show_frame("Step3Settings");
    auto& p = page();
    // The first control of the page has the focus; the read-only folder list above it takes none.
    EXPECT_TRUE(pump_until([&] { return interp->text("focus") == p.img_size_menu.path(); }, 5000))
        << interp->text("focus");
    interp->call({"event", "generate", p.img_size_menu.path(), "<Key-Tab>"});
    interp->update();
    EXPECT_EQ(interp->text("focus"), p.vid_size_menu.path());
    screenshot("settings_focus_on_menu");

    // Space opens the list below the control, as wide as it, with the current value marked.
    interp->call({"event", "generate", p.vid_size_menu.path(), "<Key-space>"});
    const std::string list = p.vid_size_menu.menu_path();
    ASSERT_TRUE(pump_until([&] { return interp->text("winfo", "ismapped", list) == "1"; }, 5000));
    const int list_width = std::stoi(interp->text("winfo", "width", list));
    // The list may be up to 19 pixels wider than the control but not narrower.
    EXPECT_GE(list_width, p.vid_size_menu.width());
    EXPECT_LT(list_width, p.vid_size_menu.width() + 20);
    // The entries share one variable that holds the index of the marked entry, so reading it from
    // entry 0 is enough.
    const std::string mark = interp->text(list, "entrycget", 0, "-variable");
    EXPECT_EQ(interp->get_var(mark).str(),
              std::to_string(index_of(ui::VIDEO_SIZE_VALUES, p.vid_size_menu.get())));
    screenshot("settings_dropdown_open");
    interp->call({"event", "generate", list, "<Key-Escape>"});
    // Makes sure the list is gone before the message box opens, whether or not the generated
    // Escape closed it.
    interp->call({list, "unpost"});
    interp->update();

    // A real box: regular weight, and wide enough for a path of about 80 characters on one line.
    const std::string path80 = "/home/user/Pictures/Phone backup 2024/DCIM/Camera/PXL_20240521_181522413.MP.jpg";
    std::string font, wrap;
    int path_width = 0;
    // Has to be scheduled before show_warning(), which returns only once the box is answered; the
    // callback runs while the box is waiting.
    interp->after(300, [&] {
        const std::string msg = ".__tk__messagebox.msg";
        font = interp->text(msg, "cget", "-font");
        wrap = interp->text("winfo", "width", msg);
        path_width = tk::measure_text(*interp, interp->call({msg, "cget", "-font"}).value, path80);
        screenshot("message_box_long_path");
        // Tk's own message box waits on this variable, so setting it has the effect of pressing
        // OK.
        interp->set_var("::tk::Priv(button)", tk::Obj("ok"));
    });
    tk::show_warning("Zelvorant: Warning", "The output folder cannot be written:\n" + path80 +
                                               "\n\nChoose another folder and try again.");
    EXPECT_EQ(font.find("bold"), std::string::npos) << font;
    // Still empty if the callback never ran, and std::stoi would throw on that.
    ASSERT_FALSE(wrap.empty());
    // The path is measured in the box's own font, so a label at least that wide holds it without a
    // line break.
    EXPECT_GE(std::stoi(wrap), path_width);
}

// Start refuses a ZelvoFolder another run took since the output page accepted it, and starts once
// that run let go.
TEST_F(SettingsGui, StartRefusesAZelvoFolderAnotherRunHolds) {
    TempDir dir;
    const std::string out = (dir / "Zelvo").string();
    std::filesystem::create_directories(out);
    make_app();
    app->output_folder = out;
    app->show_frame("Step3Settings");
    std::vector<tk::MessageBoxCall> calls;
    tk::ScopedMessageBoxHook hook([&](const tk::MessageBoxCall& c) {
        calls.push_back(c);
        return true;
    });
    std::string why;
    // Taken after the page is shown, so only the press on Start can notice it. The claim also
    // shuts out a second one from within the same process, so no other program is needed here.
    auto other_run = ZelvoFolderClaim::take(out, &why);
    ASSERT_TRUE(other_run) << why;
    page().btn_start.invoke();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Zelvorant: Warning - Invalid ZelvoFolder");
    EXPECT_TRUE(calls[0].message.ends_with("\nAnother Zelvorant run is using this ZelvoFolder: " + out))
        << calls[0].message;
    EXPECT_EQ(page_on_top(), "Step3Settings");

    // Dropping the claim frees the folder, and the same page can start without being shown again.
    other_run.reset();
    calls.clear();
    page().btn_start.invoke();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(page_on_top(), "Step4Progress");
}
