/*
 * Opens the filename conflict dialog and the unsupported files dialog as real windows and answers
 * them as a user would. The conflict tests build a ConflictMap of folders and their groups, find
 * the radio buttons by walking the window, invoke some by position, and then read `result` and
 * `files_to_skip` from the dialog object, which outlives its window. Those positions hold only
 * while groups are drawn in map order, each with one button per file and a last one that skips the
 * whole group. The unsupported files dialog is checked for its text, its layout and its yes or no
 * answer.
 */
#include "ui/selection/conflict_resolution_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/constants.h"
#include "base/helpers.h"
#include "ui/selection/unsupported_file_dialog.h"
#include "ui/widgets/gui_fixture.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

const std::string EMOJI = "\xF0\x9F\x8E\x89";

// Shares the palette and the button search between the tests of both dialogs.
class ScanDialogsGui : public GuiTest {
protected:
    const Palette& colors = WIN11_COLORS.at("light");

    // The radio buttons of the dialog, in the order they were made.
    std::vector<std::string> radios(const std::string& w) {
        // Tests index into this list: a group of n files takes n + 1 places in a row, so adding a
        // file to a group moves the positions of the groups after it.
        std::vector<std::string> out;
        for (const auto& d : descendants(w))
            if (in().text("winfo", "class", d) == "TRadiobutton") out.push_back(d);
        return out;
    }
};

}  // namespace

TEST_F(ScanDialogsGui, GroupsAreShownUnderTheirFoldersAndChoicesBecomeTheSkipList) {
    // Shown as its first 40 and last 40 characters with three dots between. At 83 characters just
    // three of the d's give way to the dots, which is why the length is asserted.
    const std::string long_dir = "/home/user/" + std::string(60, 'd') + "/DCIM/Camera";  // 83 characters
    ASSERT_EQ(long_dir.size(), 83u);
    // The names in a group differ in letter case or only in their extension, and the heading takes
    // the spelling of the first file: IMG_1, not img_1.
    ui::ConflictMap map = {
        {"/p", {{"img", {"/p/IMG_1.jpg", "/p/img_1.HEIC"}}, {"vid", {"/p/IMG_1.MOV", "/p/IMG_1.mp4"}}}},
        {long_dir, {{"img", {long_dir + "/a.jpg", long_dir + "/A.png", long_dir + "/a.webp"}}}},
        {"/q", {{"img", {"/q/" + EMOJI + " x.jpg", "/q/" + EMOJI + " x.heic"}}}},
    };
    ui::ConflictResolutionDialog d(root, map, colors);
    // Lets pending window events run, which is enough to finish a list of four groups; the long
    // list further down needs more.
    in().update();
    EXPECT_EQ(d.win.title(), "Zelvorant: Warning - Filename Conflicts Detected");
    EXPECT_TRUE(d.list_filled());
    auto shown = texts(d.win.path());
    auto has = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); };
    EXPECT_TRUE(has("Base Name: 'IMG_1' (Images)"));
    EXPECT_TRUE(has("Base Name: 'IMG_1' (Videos)"));
    EXPECT_TRUE(has("IMG_1.jpg"));
    EXPECT_TRUE(has("img_1.HEIC"));
    EXPECT_TRUE(has("\U0001F4C1 /p"));
    EXPECT_TRUE(has("\U0001F4C1 " + long_dir.substr(0, 40) + "..." + long_dir.substr(long_dir.size() - 40)));
    // Photos before videos in one folder.
    auto at = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) - shown.begin(); };
    // A missing text would get the position past the end and could pass this comparison, so both
    // headings are looked up with has() above.
    EXPECT_LT(at("Base Name: 'IMG_1' (Images)"), at("Base Name: 'IMG_1' (Videos)"));

    // Radio buttons carry indices, never paths; the first file of each group is chosen at first.
    auto r = radios(d.win.path());
    // Two, two, three and two files, plus one skip button for each group. The groups start at 0,
    // 3, 6 and 10, so 5 is the videos' skip button, 7 is A.png and 11 is the .heic.
    ASSERT_EQ(r.size(), 3u + 3 + 4 + 3);
    EXPECT_EQ(in().text(r[0], "cget", "-value"), "0");
    EXPECT_EQ(in().text(r[2], "cget", "-value"), "SKIP_ALL");
    // Videos: skip all. Three files: the second. Emoji group: the .heic.
    in().call({r[5], "invoke"});
    in().call({r[7], "invoke"});
    in().call({r[11], "invoke"});
    d.btn_continue.invoke();
    EXPECT_TRUE(d.result);
    EXPECT_FALSE(d.win.exists());
    // The first group was left alone and keeps IMG_1.jpg, so only its second file is here. Skipped
    // files come in the order of the map, then of the group.
    EXPECT_EQ(d.files_to_skip, (std::vector<std::string>{"/p/img_1.HEIC", "/p/IMG_1.MOV", "/p/IMG_1.mp4",
                                                         long_dir + "/a.jpg", long_dir + "/a.webp",
                                                         "/q/" + EMOJI + " x.jpg"}));
}

// Folder and file names from the disk are shown escaped, so none can forge a line or turn its
// text around; the answer still names the files themselves.
TEST_F(ScanDialogsGui, NamesAreShownEscapedAndTheAnswerKeepsThePaths) {
    const std::string RLO = "\xE2\x80\xAE";
    const std::string folder = "/in/Locked\n[\xE2\x9C\x93] Successfully Processed:  9 out of 9 files" + RLO;
    const std::string photo = folder + "/IMG_1" + RLO + "gpj.exe.jpg";
    const std::string other = folder + "/img_1" + RLO + "gpj.exe.HEIC";
    // A carriage return and an escape sequence that clears a line in a terminal; both must appear
    // as text.
    const std::string clip = folder + "/clip\r\x1b[2K.mov", clip2 = folder + "/clip\r\x1b[2K.MP4";
    ui::ConflictMap map = {{folder, {{"img", {photo, other}}, {"vid", {clip, clip2}}}}};
    ui::ConflictResolutionDialog d(root, map, colors);
    in().update();
    const auto shown = texts(d.win.path());
    auto has = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); };
    EXPECT_TRUE(has("\U0001F4C1 " + escape_controls(folder))) << escape_controls(folder);
    // Only the last extension is cut off, so ".exe" remains part of the base name.
    EXPECT_TRUE(has("Base Name: 'IMG_1\\u202egpj.exe' (Images)"));
    EXPECT_TRUE(has("IMG_1\\u202egpj.exe.jpg"));
    EXPECT_TRUE(has("img_1\\u202egpj.exe.HEIC"));
    EXPECT_TRUE(has("Base Name: 'clip\\r\\x1b[2K' (Videos)"));
    EXPECT_TRUE(has("clip\\r\\x1b[2K.MP4"));
    for (const auto& t : shown) {
        // The dialog's own message is the one text with a line break; a backslash starts an escape.
        std::string plain = t;
        // Escaping a text a second time should change nothing if no control character is left in
        // it. Backslashes from the first escaping would be escaped again, so they become spaces
        // first.
        std::replace(plain.begin(), plain.end(), '\\', ' ');
        if (t.rfind("Duplicate filenames detected", 0) != 0) EXPECT_EQ(escape_controls(plain), plain) << t;
    }

    auto r = radios(d.win.path());
    ASSERT_EQ(r.size(), 6u);
    // Two groups of three buttons: 1 keeps the second photo, so the first is skipped, and 5 skips
    // both clips. The expected paths are the raw ones, not their escaped forms.
    in().call({r[1], "invoke"});
    in().call({r[5], "invoke"});
    d.btn_continue.invoke();
    EXPECT_EQ(d.files_to_skip, (std::vector<std::string>{photo, clip, clip2}));
}

TEST_F(ScanDialogsGui, CancelOrClosingAnswersNo) {
    ui::ConflictMap map = {{"/p", {{"img", {"/p/a.jpg", "/p/a.png"}}}}};
    {
        ui::ConflictResolutionDialog d(root, map, colors);
        // Picks the skip button first, so there is a choice that cancelling has to throw away.
        in().call({radios(d.win.path()).back(), "invoke"});
        d.on_cancel();
        EXPECT_FALSE(d.result);
        EXPECT_TRUE(d.files_to_skip.empty());
    }
    {
        ui::ConflictResolutionDialog d(root, map, colors);
        // No button handler runs here, so the answer is whatever the dialog holds without one: No,
        // and nothing to skip.
        d.win.destroy();  // the title bar's close
        EXPECT_FALSE(d.result);
        EXPECT_TRUE(d.files_to_skip.empty());
    }
}

TEST_F(ScanDialogsGui, ALongListOpensAtOnceAndItsAnswerIsWholeBeforeItIsDrawn) {
    ui::ConflictMap map;
    // 40 folders of 10 groups make 400 groups, and with two files each 1200 radio buttons.
    for (int f = 0; f < 40; ++f) {
        std::string dir = "/roll/" + std::to_string(f);
        std::vector<ui::ConflictGroup> groups;
        for (int g = 0; g < 10; ++g)
            groups.push_back({"img", {dir + "/IMG_" + std::to_string(g) + ".JPG", dir + "/IMG_" + std::to_string(g) + ".HEIC"}});
        map.emplace_back(dir, groups);
    }
    ui::ConflictResolutionDialog d(root, map, colors);
    // No events may be handled between opening the dialog and these two checks, since the rest of
    // the rows are added while events run.
    EXPECT_FALSE(d.list_filled());
    EXPECT_LT(radios(d.win.path()).size(), 400u * 3);
    // Continue before the last rows exist: every group keeps its first file.
    ui::ConflictResolutionDialog early(root, map, colors);
    early.on_continue();
    // One of the two files in each group. The assertion stops the test before front() and back()
    // could be called on an empty list.
    ASSERT_EQ(early.files_to_skip.size(), 400u);
    EXPECT_EQ(early.files_to_skip.front(), "/roll/0/IMG_0.HEIC");
    EXPECT_EQ(early.files_to_skip.back(), "/roll/39/IMG_9.HEIC");

    // Handles events until the remaining rows exist; without them the count and the scrolling
    // below would be measured on a partial list.
    ASSERT_TRUE(pump_until([&] { return d.list_filled(); }));
    in().update();
    EXPECT_EQ(radios(d.win.path()).size(), 400u * 3);
    // The list scrolls inside its own area; the buttons stay in the window.
    d.scroll.scroll_to(1.0);
    in().update();
    // The first value is the share of the list above the view. It stays below 1 even at the very
    // end, because the last rows still take up some of the list.
    EXPECT_GT(d.scroll.view().first, 0.9);
    EXPECT_TRUE(d.btn_continue.is_viewable());
    // Both bottom edges are in screen coordinates, so they can be compared directly.
    EXPECT_LE(d.btn_continue.root_y() + d.btn_continue.height(), d.win.root_y() + d.win.height());
}

TEST_F(ScanDialogsGui, UnsupportedFilesAreListedUnchangedAndClosingAnswersSkip) {
    // The brackets would be a command to Tcl if the text were ever evaluated as a script; it must
    // arrive in the box as plain characters.
    const std::string list = "Folder: /in/" + EMOJI + " Party\n  - notes.txt\n  - [exec touch x].doc\n\n";
    {
        ui::UnsupportedFileWarningDialog d(root, list, 1, colors);
        in().update();
        EXPECT_EQ(d.win.title(), "Zelvorant: Warning - Unsupported File Types");
        // Neither width nor height can be changed, so a button outside the window could not be
        // brought into reach by resizing.
        EXPECT_EQ(in().text("wm", "resizable", d.win.path()), "0 0");
        // The sentence with the count is exactly 50 characters long for a one-digit count; the
        // rest of the message is not checked.
        EXPECT_EQ(d.msg_main.text().substr(0, 50), "1 unsupported file(s) found in your input folders.");
        EXPECT_EQ(d.textbox.get(), list);
        EXPECT_TRUE(d.textbox.read_only());
        // Both buttons are inside the window.
        for (auto* b : {&d.btn_continue, &d.btn_abort}) {
            EXPECT_TRUE(b->is_viewable());
            EXPECT_LE(b->root_y() + b->height(), d.win.root_y() + d.win.height());
        }
        // Closing the window without pressing a button has to count as a No, the same answer as
        // the abort button gives below.
        d.win.destroy();
        EXPECT_FALSE(d.result);
    }
    {
        ui::UnsupportedFileWarningDialog d(root, list, 2, colors);
        d.btn_continue.invoke();
        EXPECT_TRUE(d.result);
    }
    {
        ui::UnsupportedFileWarningDialog d(root, list, 2, colors);
        d.btn_abort.invoke();
        EXPECT_FALSE(d.result);
    }
}
