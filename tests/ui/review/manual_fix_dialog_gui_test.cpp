/*
 * Drives the manual repair dialog in a live Tk window, from building its rows to the dates it
 * hands back. The fixture answers message boxes from a prepared list and records what they asked,
 * so a test sets its answers before it presses a button. Presses go through the widgets
 * themselves, and the event loop is then pumped until the effect shows, since previews are made
 * while the window goes on running. Checks read either the dialog's own rows, groups and
 * result_data or what Tk reports for the widgets. Shell scripts take FFmpeg's place where a test
 * needs it slow, failing or endless.
 */
#include "ui/review/manual_fix_dialog.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "base/helpers.h"
#include "platform/file_times.h"
#include "platform/process.h"
#include "support/hostile_videos.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/widgets/gui_fixture.h"

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const Palette& colors() { return WIN11_COLORS.at("light"); }

// Takes the month as 1 to 12 and shifts it for tm, so (2021, 3, 4) is stored as year 121, month 2,
// day 4. The time is local because the dialog shows local dates.
platform::FileTime local_noon(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = 12, t.tm_isdst = -1;
    return platform::FileTime::from_parts(std::mktime(&t), 0);
}

// A failed ASSERT leaves this helper and not the test that called it; the test is still marked as
// failed.
void set_mtime(const fs::path& p, platform::FileTime t) { ASSERT_TRUE(platform::set_file_times(p.string(), t, t)); }

// Makes a program that can be set as the dialog's ffmpeg_path: the first line names the shell, and
// the owner's right to execute is added to the file's existing permissions.
std::string write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path.string();
}

}  // namespace

class ManualFix : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        reset_extension_sets_for_tests();
    }
    // Scripted answers to the message boxes, and what they were asked.
    std::vector<tk::MessageBoxCall> boxes;
    // Used up from the front, one for each box. Once it is empty, further boxes are answered with
    // no.
    std::vector<bool> answers;
    // The call is recorded before it is answered, so an unexpected box is seen too. The hook works
    // on `boxes` and `answers` and is declared after them, so it is built after and destroyed
    // before both.
    tk::ScopedMessageBoxHook hook{[this](const tk::MessageBoxCall& c) {
        boxes.push_back(c);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }};

    std::string folder_text(const ui::ManualFixDialog::Group& g) { return g.label.text(); }
    // The row of a copy and the group of a folder, wherever the dialog's order puts them.
    static std::size_t row_of(const ui::ManualFixDialog& d, const std::string& path) {
        for (std::size_t i = 0; i < d.rows.size(); ++i)
            if (d.rows[i].path == path) return i;
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and an index returned for the caller to go on with.
        ADD_FAILURE() << "no row for " << path;
        return 0;
    }
    static std::size_t group_of(const ui::ManualFixDialog& d, const std::string& folder) {
        for (std::size_t i = 0; i < d.groups.size(); ++i)
            if (d.groups[i].folder == folder) return i;
        ADD_FAILURE() << "no group for " << folder;
        return 0;
    }
    // What the window manager's close box runs.
    void close_by_frame(const ui::Window& w) {
        // With no handler set, Tk itself destroys the window on a close request, and the helper
        // does the same. A handler runs at the global level, as Tk runs its callbacks.
        const std::string handler = in().text("wm", "protocol", w.path(), "WM_DELETE_WINDOW");
        if (handler.empty())
            in().destroy(w.path());
        else
            in().call({"uplevel", "#0", handler});
    }
    // Presses a copy's name and waits until the preview column shows the finished preview.
    void preview(ui::ManualFixDialog& d, std::size_t row) {
        // The press returns before the picture is there, so the loop is pumped until the loading
        // text is gone, for up to two minutes. The last update lets the new content be laid out
        // before its size or pixels are read. The row must already have its widgets.
        d.rows[row].name_btn.invoke();
        ASSERT_TRUE(pump_until([&] { return !loading(d); }, 120000));
        in().update();
    }
    // Progress is recognised by the text in the preview column. If the dialog worded it
    // differently, preview() would stop waiting at once and read an unfinished column.
    static bool loading(const ui::ManualFixDialog& d) {
        return d.preview_lbl.text().find("Loading preview\u2026") != std::string::npos;
    }
    // The text a widget shows, as Tk has it.
    std::string shown(const ui::Widget& w) { return in().text(w.path(), "cget", "-text"); }
    // Whether the widget's text fits into it, measured in its own font.
    bool fits(const ui::Widget& w) {
        // A widget with no font of its own, or without that option, takes the font from its ttk
        // style, so the style is asked next. Measuring in another font would give a width that
        // says nothing about the text on screen.
        auto f = in().call({w.path(), "cget", "-font"});
        tk::Obj font = f.ok && !f.text().empty()
                           ? f.value
                           : in().call({"ttk::style", "lookup", in().text(w.path(), "cget", "-style"), "-font"}).value;
        return tk::measure_text(in(), font, shown(w)) <= w.width();
    }
    // The text of the tooltip that the pointer over `w` brings up.
    std::string tooltip(const ui::Widget& w) {
        // A tooltip is found as a Toplevel child of the widget, with its words in a child named
        // "text". The result is empty when none opens, which callers use to check that an uncut
        // name has no tooltip. Leave is sent before returning, so the next widget is tested
        // without the pointer still over this one.
        in().call({"event", "generate", w.path(), "<Enter>"});
        in().update();
        std::string text;
        for (const auto& c : in().children(w.path()))
            if (in().text("winfo", "class", c) == "Toplevel") text = in().text(c + ".text", "cget", "-text");
        in().call({"event", "generate", w.path(), "<Leave>"});
        return text;
    }
    std::string image_of(const ui::Label& l) { return in().text(l.path(), "cget", "-image"); }
    std::string d_ffmpeg_;
    // Tk answers with a list of red, green and blue, each from 0 to 255.
    std::vector<int> pixel(const std::string& image, int x, int y) {
        auto v = in().call({image, "get", x, y}).value.elements();
        std::vector<int> out;
        for (auto& e : v) out.push_back(std::stoi(e.str()));
        return out;
    }
};

TEST_F(ManualFix, GroupsRowsAndTexts) {
    TempDir dir;
    const fs::path a = dir / "DCIM" / "Camera", b = dir / "WhatsApp \U0001F4AC Images", c = dir / "\u5199\u771F";
    fs::create_directories(a), fs::create_directories(b), fs::create_directories(c);
    // 4 + 53 + 4 makes 61 characters here, and 56 + 4 makes 60 in the next name.
    const std::string long61 = "IMG_" + std::string(53, 'x') + ".jpg";
    const std::string name60 = std::string(56, 'y') + ".mp4";
    std::vector<std::string> files = {(b / "IMG-1.jpg").string(), (a / long61).string(), (c / name60).string(),
                                      (b / "IMG-2.jpg").string(), (a / "gone.jpg").string()};
    // The fifth path, gone.jpg, is left out on purpose: its row must still appear, with an unknown
    // date.
    for (int i = 0; i < 4; ++i) write_file(files[i], "x");
    set_mtime(files[1], local_noon(2021, 3, 4));

    ui::ManualFixDialog d(root, files, colors());
    in().update();
    EXPECT_EQ(d.win.title(), "Zelvorant: DateFix - Manual Repair");
    // The grab keeps input to the rest of the program away while the dialog is open.
    EXPECT_EQ(in().text("grab", "current"), d.win.path());
    // Folders and names in the folder tree's order, not the list's.
    ASSERT_EQ(d.groups.size(), 3u);
    EXPECT_EQ(d.groups[0].folder, a.string());
    EXPECT_EQ(d.groups[1].folder, b.string());
    EXPECT_EQ(d.groups[2].folder, c.string());
    ASSERT_EQ(d.rows.size(), 5u);
    // Rows run on across the groups: 0 and 1 belong to Camera, 2 and 3 to WhatsApp, 4 to the last
    // folder. In Camera "gone" comes before "IMG_", since case is ignored.
    const std::vector<std::string> order = {files[4], files[1], files[0], files[3], files[2]};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(d.rows[i].path, order[i]);
    // Groups stand in the list in that order, one under the other.
    EXPECT_LT(d.groups[0].frame.root_y(), d.groups[1].frame.root_y());
    EXPECT_LT(d.groups[1].frame.root_y(), d.groups[2].frame.root_y());

    // How much of the name fits depends on the font and the screen, so just its ending is checked.
    const std::string shown60 = d.rows[4].name_btn.text();
    EXPECT_EQ(shown60.substr(shown60.size() - 4), ".mp4");
    EXPECT_EQ(d.rows[1].mod_lbl.text(), "Mod: 2021-03-04");
    EXPECT_EQ(d.rows[0].mod_lbl.text(), "Mod: Unknown");
    // Empty entries show their placeholder, which is no part of their text.
    for (const auto& r : d.rows) EXPECT_EQ(d.entry_text(r.path), "");
    for (const auto& g : d.groups) EXPECT_EQ(g.var.get(), "");
    EXPECT_EQ(d.preview_lbl.text(), "No File Selected");

    // With nothing typed there is nothing to lose, so closing must ask no question and return no
    // dates.
    close_by_frame(d.win);
    d.win.wait();
    EXPECT_TRUE(d.result_data.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ManualFix, NamesThatDoNotFitAreShortenedInTheMiddleKeepingTheirEnds) {
    // None of these paths needs to exist: the row texts come from the names.
    const std::string deep = "/storage/emulated/0/Android/media/com.whatsapp/WhatsApp/Media/Backups/level19";
    const std::string trip = "/storage/emulated/0/Pictures/Shared albums/WhatsApp/Media/Trip 2019.07";
    const std::string short_folder = "/tmp/DCIM";
    const std::string long_name = "received_" + std::string(120, '7') + "_from_a_very_long_chat_name.jpeg";
    ui::ManualFixDialog d(root, {trip + "/" + long_name, deep + "/level/IMG_1.jpg", short_folder + "/IMG_2.jpg"},
                          colors());
    // The trip's folder stands between the other two, so that a folder's bar follows it.
    const std::size_t g_trip = group_of(d, trip), cut = row_of(d, trip + "/" + long_name);
    ASSERT_EQ(g_trip, 1u);
    in().update();
    // Tk reports a width of 1 until a widget has been laid out. Names can be cut to fit once the
    // real width is known, so the test waits for it and then lets the pending updates run.
    ASSERT_TRUE(pump_until([&] { return d.groups[g_trip].label.width() > 1; }));
    in().update();
    // `full` is the uncut text and `end` the part that must survive any cut. For the short folder
    // and the short name both are the same, so those two must be shown whole.
    struct Case {
        const ui::Widget* w;
        std::string full, end;
    } cases[] = {
        {&d.groups[g_trip].label, trip, "/Trip 2019.07"},
        {&d.groups[group_of(d, deep + "/level")].label, deep + "/level", "/level19/level"},
        {&d.groups[group_of(d, short_folder)].label, short_folder, short_folder},
        {&d.rows[cut].name_btn, long_name, "_name.jpeg"},
        {&d.rows[row_of(d, deep + "/level/IMG_1.jpg")].name_btn, "IMG_1.jpg", "IMG_1.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        const std::string text = shown(*c.w);
        EXPECT_TRUE(text.size() >= c.end.size() && text.compare(text.size() - c.end.size(), c.end.size(), c.end) == 0)
            << text;
        EXPECT_TRUE(fits(*c.w)) << text;
        if (text != c.full) {
            EXPECT_NE(text.find("\u2026"), std::string::npos) << text;
        }
        // Only a text shown cut has a tooltip, with the whole text.
        EXPECT_EQ(tooltip(*c.w), text != c.full ? c.full : "") << "the whole text in the tooltip";
    }
    EXPECT_NE(shown(d.rows[cut].name_btn), long_name) << "too long for the row: shortened";
    // The cut name is its folder's last row: its tooltip opens above the row, leaving the next
    // folder's bar in view.
    {
        const ui::Button& last = d.rows[cut].name_btn;
        ASSERT_EQ(d.groups[g_trip].rows.back(), cut);
        // The tooltip's position has to be read while it is open, so Enter is sent here directly;
        // tooltip() sends Leave before it returns.
        in().call({"event", "generate", last.path(), "<Enter>"});
        in().update();
        std::string tip;
        for (const auto& c : in().children(last.path()))
            if (in().text("winfo", "class", c) == "Toplevel") tip = c;
        ASSERT_FALSE(tip.empty());
        auto num = [&](const char* what, const std::string& w) { return std::stoi(in().text("winfo", what, w)); };
        const int tip_top = num("rooty", tip), tip_bottom = tip_top + num("reqheight", tip);
        const int bar_top = d.groups[g_trip + 1].frame.root_y(), bar_bottom = bar_top + d.groups[g_trip + 1].frame.height();
        EXPECT_LE(tip_bottom, last.root_y()) << "above the row";
        EXPECT_TRUE(tip_bottom <= bar_top || tip_top >= bar_bottom) << "clear of the next folder's bar";
        in().call({"event", "generate", last.path(), "<Leave>"});
    }

    // A narrower window gives the names less room: they are shortened again, keeping their ends.
    const int before = static_cast<int>(shown(d.rows[cut].name_btn).size());
    in().call({"wm", "geometry", d.win.path(), "950x600"});
    ASSERT_TRUE(pump_until([&] { return static_cast<int>(shown(d.rows[cut].name_btn).size()) < before; }));
    in().update();
    EXPECT_TRUE(fits(d.rows[cut].name_btn));
    EXPECT_TRUE(fits(d.groups[g_trip].label));
    const std::string narrow = shown(d.groups[g_trip].label);
    // "/Trip 2019.07" is 13 bytes long. On a shorter text the subtraction below would wrap around
    // and substr would throw.
    ASSERT_GE(narrow.size(), 13u);
    EXPECT_EQ(narrow.substr(narrow.size() - 13), "/Trip 2019.07");
    d.win.destroy();
}

TEST_F(ManualFix, TabReachesEveryRowAndTheListFollows) {
    std::vector<std::string> files;
    // Dividing by 100 puts a hundred files into each of three folders, so Tab also has to cross
    // from one folder to the next.
    for (int i = 0; i < 300; ++i) files.push_back("/out/f" + std::to_string(i / 100) + "/IMG_" + std::to_string(i) + ".jpg");
    ui::ManualFixDialog d(root, files, colors());
    in().update();
    // The test needs rows without widgets at the start; if all were built, Tab would have nothing
    // left to bring into being.
    ASSERT_LT(d.rows_built(), files.size());
    d.rows[0].entry.focus_force();
    in().update();
    const auto row_of_focus = [&]() -> int {
        const std::string f = in().text("focus");
        // The dot after the path stops one row's frame from matching another whose name merely
        // begins the same. Rows not built yet have no valid frame and are passed over, and -1
        // means the focus is outside the rows, as on a folder's own entry.
        for (std::size_t i = d.rows.size(); i-- > 0;)
            if (d.rows[i].frame.valid() && f.rfind(d.rows[i].frame.path() + ".", 0) == 0) return static_cast<int>(i);
        return -1;
    };
    int tabs = 0;
    // The limit of 3000, ten presses for each of the 300 rows, turns a focus that gets stuck or
    // goes in circles into a failure instead of an endless loop.
    while (row_of_focus() != 299 && tabs < 3000) {
        // Faster than any timer of the dialog's: only what Tab itself sets off may help.
        in().call({"event", "generate", in().text("focus"), "<Tab>"});
        // Runs the window and idle events that are waiting, without timers and without blocking,
        // until none is left.
        while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
        }
        ++tabs;
        const int row = row_of_focus();
        if (row < 0) continue;
        // The row that has the focus is in view.
        const auto& r = d.rows[static_cast<std::size_t>(row)];
        // Both spans are in screen coordinates, so the focused widget can be compared with the
        // visible part of the list directly. It must lie inside as a whole, not just touch the
        // edge.
        const std::string view = d.scroll.content_path();
        const int view_top = std::stoi(in().text("winfo", "rooty", view));
        const int view_bottom = view_top + std::stoi(in().text("winfo", "height", view));
        const std::string f = in().text("focus");
        const int top = std::stoi(in().text("winfo", "rooty", f));
        const int bottom = top + std::stoi(in().text("winfo", "height", f));
        ASSERT_TRUE(top >= view_top && bottom <= view_bottom)
            << "row " << row << " at " << top << ".." << bottom << ", view " << view_top << ".." << view_bottom;
        ASSERT_EQ(in().text("winfo", "ismapped", r.frame.path()), "1") << row;
    }
    // The loop also ends when the presses run out, so reaching the last row has to be checked on
    // its own.
    ASSERT_EQ(row_of_focus(), 299) << "after " << tabs << " presses of Tab";
    // Typing goes into the row that is seen.
    in().call({"event", "generate", in().text("focus"), "<Tab>"});
    in().update();
    // Walking the focus through the list must have built the widgets of the whole list.
    EXPECT_EQ(d.rows_built(), files.size());
    d.win.destroy();
}

TEST_F(ManualFix, FillingOperations) {
    TempDir dir;
    const fs::path a = dir / "a", b = dir / "b";
    fs::create_directories(a), fs::create_directories(b);
    std::vector<std::string> files = {(a / "1.jpg").string(), (a / "2.jpg").string(), (b / "3.jpg").string(),
                                      (a / "4.jpg").string()};
    for (const auto& f : files) write_file(f, "x");
    set_mtime(files[0], local_noon(2020, 1, 2));
    set_mtime(files[1], local_noon(2019, 5, 6));
    set_mtime(files[3], local_noon(2018, 7, 8));
    ui::ManualFixDialog d(root, files, colors());
    // Group 0 is folder "a" with 1, 2 and 4; file 3 lies in "b" and shows whether an operation
    // leaks into another folder.
    auto& ga = d.groups[0];
    // Finds a row by path, since the dialog's order differs from the list's. A missing row throws,
    // which ends the test as failed.
    const auto& row = [&](const std::string& p) -> ui::ManualFixDialog::Row& {
        for (auto& r : d.rows)
            if (r.path == p) return r;
        throw std::runtime_error("no row");
    };

    row(files[1]).entry.set("typed");
    d.entry_text(files[1]);
    ga.apply_btn.invoke();  // empty folder entry: nothing changes
    EXPECT_EQ(d.entry_text(files[0]), "");
    EXPECT_EQ(d.entry_text(files[1]), "typed");

    ga.entry.set("2023");
    EXPECT_EQ(ga.var.get(), "2023");
    ga.apply_btn.invoke();
    // Applying the folder's text overwrites what was typed into its rows: file 2 held "typed"
    // until now.
    for (const auto& f : {files[0], files[1], files[3]}) EXPECT_EQ(d.entry_text(f), "2023");
    EXPECT_EQ(d.entry_text(files[2]), "") << "other folders are left alone";
    EXPECT_EQ(ga.var.get(), "2023");

    ga.entry.set("   ");
    ga.apply_btn.invoke();
    EXPECT_EQ(d.entry_text(files[0]), "   ") << "blanks are copied as they are";

    // Fills in the eight-digit form of the file's date, replacing the blanks copied just before.
    row(files[0]).use_mod_btn.invoke();
    EXPECT_EQ(d.entry_text(files[0]), "20200102");

    // The folder's Use Mod reads the times at the press and passes over a copy that is gone.
    set_mtime(files[1], local_noon(2017, 9, 10));
    fs::remove(files[3]);
    ga.use_mod_btn.invoke();
    EXPECT_EQ(d.entry_text(files[1]), "20170910");
    // The removed file keeps the blanks from the earlier Apply, and the folder's own entry is not
    // touched by Use Mod either.
    EXPECT_EQ(d.entry_text(files[3]), "   ");
    EXPECT_EQ(ga.var.get(), "   ");

    // A copy whose time could not be read when its row was built: its Use Mod changes nothing.
    ui::ManualFixDialog gone(root, {(dir / "never.jpg").string()}, colors());
    gone.rows[0].entry.set("kept");
    gone.rows[0].use_mod_btn.invoke();
    EXPECT_EQ(gone.entry_text(gone.rows[0].path), "kept");
    gone.win.destroy();
    d.win.destroy();
}

TEST_F(ManualFix, Submission) {
    // Given out of order on purpose: the dialog lists a/1, a/2, b/1, and both the typed texts and
    // the results follow that order.
    const std::vector<std::string> files = {"/out/a/1.jpg", "/out/b/1.jpg", "/out/a/2.mp4"};
    const std::string invalid_title = "Zelvorant: DateFix Warning - Invalid Dates";
    const std::string missing_title = "Zelvorant: DateFix Warning - Missing Dates";
    const std::string skip_title = "Zelvorant: DateFix Warning - Skip Manual";
    struct Case {
        // One press of a button per case: what is typed, how the box is answered, which boxes must
        // appear, whether the window closes and what it returns. Invalid dates come before missing
        // ones: with both present just the invalid box is shown, and it offers no way on.
        std::string name;
        std::vector<std::string> typed;  // in list order: a/1, a/2, b/1
        std::string button;              // "process" or "skip"
        std::vector<bool> answers;
        std::vector<std::string> titles;
        bool closed;
        std::vector<std::pair<std::string, std::string>> result;
    } cases[] = {
        {"all valid", {" 20260426 ", "2026-04", "2024-02-29"}, "process", {}, {}, true,
         {{"/out/a/1.jpg", "2026:04:26 12:00:00"}, {"/out/a/2.mp4", "2026:04:01 12:00:00"},
          {"/out/b/1.jpg", "2024:02:29 12:00:00"}}},
        {"invalid and empty", {"2026-02-31", "", "20260101"}, "process", {}, {invalid_title}, false, {}},
        {"empty, answered no", {"20260101", "", ""}, "process", {false}, {missing_title}, false, {}},
        {"empty, answered yes", {"20260101", "", "  "}, "process", {true}, {missing_title}, true,
         {{"/out/a/1.jpg", "2026:01:01 12:00:00"}}},
        {"all empty, yes", {"", "", ""}, "process", {true}, {missing_title}, true, {}},
        {"skip, no", {"20260101", "20260102", "20260103"}, "skip", {false}, {skip_title}, false, {}},
        {"skip, yes", {"20260101", "20260102", "20260103"}, "skip", {true}, {skip_title}, true, {}},
        {"skip, one typed, no", {"", "2026-13-01", ""}, "skip", {false}, {skip_title}, false, {}},
        {"skip, nothing typed, yes", {"", " ", ""}, "skip", {true}, {skip_title}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        answers = c.answers;
        auto d = std::make_unique<ui::ManualFixDialog>(root, files, colors());
        for (size_t i = 0; i < c.typed.size(); ++i) d->rows[i].entry.set(c.typed[i]);
        // The press is queued so that it happens inside the event loop run below, as a user's
        // would. It refers to this pass's `c` and `d`, and both branches wait for its effect
        // before the pass ends.
        in().after(0, [&] { (c.button == "process" ? d->btn_process : d->btn_skip).invoke(); });
        if (c.closed) {
            d->win.wait();
        } else {
            // Each case that stays open expects one box, so this condition cannot hold before the
            // press has been handled.
            ASSERT_TRUE(pump_until([&] { return boxes.size() == c.titles.size(); }));
            in().update();
        }
        EXPECT_EQ(in().window_exists(d->win.path()), !c.closed);
        ASSERT_EQ(boxes.size(), c.titles.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].title, c.titles[i]);
            EXPECT_EQ(boxes[i].parent, d->win.path()) << "owned by the dialog";
        }
        // The file with no date is not named here: the list holds the invalid one, 1.jpg, by name
        // and without its folder.
        if (!boxes.empty() && boxes[0].title == invalid_title) {
            EXPECT_EQ(boxes[0].kind, tk::MessageKind::Warning);
            EXPECT_EQ(boxes[0].message,
                      "Please ensure you have entered a valid date format (use YYYYMMDD, YYYY-MM-DD, etc.) for the "
                      "following files:\n1.jpg");
        }
        if (!boxes.empty() && boxes[0].title == skip_title) {
            // Typed dates, valid or not, are named, and the safe answer keeps them.
            const auto typed = std::count_if(c.typed.begin(), c.typed.end(),
                                             [](const std::string& t) { return t.find_first_not_of(' ') != std::string::npos; });
            const std::string gallery = "\nIf you do, some files may appear out of order in your phone's gallery.";
            if (typed == 0) {
                EXPECT_EQ(boxes[0].message, "Are you sure you want to skip manual repairs?" + gallery);
                // With nothing typed, Yes costs no work and may be the default; once a date would
                // be lost the default changes to No.
                EXPECT_EQ(boxes[0].default_answer, tk::DefaultAnswer::Yes);
            } else {
                EXPECT_EQ(boxes[0].message, "Skip manual repairs and discard the " + std::to_string(typed) +
                                                (typed == 1 ? " date" : " dates") + " you typed?" + gallery);
                EXPECT_EQ(boxes[0].default_answer, tk::DefaultAnswer::No);
            }
        }
        if (!boxes.empty() && boxes[0].title == missing_title) {
            EXPECT_EQ(boxes[0].message,
                      "You haven't entered a 'Create Date' for all files. Skip manual repairs for the remaining files? If "
                      "you do, those files may appear out of order in your phone's gallery.");
        }
        if (!c.closed) {
            for (size_t i = 0; i < c.typed.size(); ++i) EXPECT_EQ(d->rows[i].entry.get(), c.typed[i]) << "kept as typed";
            d->win.destroy();
        }
        // Read after the window is gone. It stays empty when the dialog was refused or skipped,
        // even where all three typed dates were valid.
        EXPECT_EQ(d->result_data, c.result);
    }

    // No copy at all: closes at once, without a box.
    boxes.clear();
    ui::ManualFixDialog empty(root, {}, colors());
    // Queued for the loop that wait() runs, so that the window closes while it is being waited
    // for.
    in().after(0, [&] { empty.btn_process.invoke(); });
    empty.win.wait();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(empty.result_data.empty());
}

// Text typed into a row is the user's work whether or not it is a valid date yet: the close box
// and Escape ask before throwing any of it away, and counting every row that holds some.
TEST_F(ManualFix, ClosingAsksBeforeThrowingAwayTypedDatesValidOrNot) {
    const std::vector<std::string> files = {"/out/a/1.jpg", "/out/a/2.jpg", "/out/b/3.mp4"};
    // An empty `asked` means that no box may appear. The count covers rows with any text: "31.02."
    // and "x" make 2, though neither is a date.
    struct Case {
        std::string name;
        std::vector<std::string> typed;
        bool by_escape;  // else the close box
        bool discard;    // the answer to the question
        std::string asked;
    } cases[] = {
        {"nothing typed", {"", "  ", ""}, false, false, ""},
        {"a day that does not exist, kept", {"2026-02-31", "", ""}, false, false, "Discard the 1 date you typed?"},
        {"no date at all, Escape, kept", {"", "yesterday", ""}, true, false, "Discard the 1 date you typed?"},
        {"valid and not, Escape, discarded", {"20260101", "2026-13-01", ""}, true, true,
         "Discard the 2 dates you typed?"},
        {"none valid, close box, discarded", {"31.02.", "", "x"}, false, true, "Discard the 2 dates you typed?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Set for the silent case too, where it simply goes unused.
        answers = {c.discard};
        ui::ManualFixDialog d(root, files, colors());
        for (size_t i = 0; i < c.typed.size(); ++i) d.rows[i].entry.set(c.typed[i]);
        // Running the bound script directly does not depend on which widget has the keyboard
        // focus.
        if (c.by_escape)
            in().call({"uplevel", "#0", in().text("bind", d.win.path(), "<Escape>")});  // what the key runs
        else
            close_by_frame(d.win);
        in().update();
        // The window goes either because there was nothing to ask about or because the answer was
        // to discard.
        const bool closes = c.asked.empty() || c.discard;
        EXPECT_EQ(in().window_exists(d.win.path()), !closes);
        ASSERT_EQ(boxes.size(), c.asked.empty() ? 0u : 1u);
        if (!c.asked.empty()) {
            EXPECT_EQ(boxes[0].message, c.asked);
        }
        // Closing hands over no dates, not even the valid 20260101 of the case that is discarded.
        EXPECT_TRUE(d.result_data.empty());
        if (!closes) {
            for (size_t i = 0; i < c.typed.size(); ++i) EXPECT_EQ(d.entry_text(d.rows[i].path), c.typed[i]) << "kept as typed";
            d.win.destroy();
        }
    }
}

TEST_F(ManualFix, PreviewsOfPhotosAndVideos) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Stored as 64 x 48 with an orientation that asks for a quarter turn, so it has to be shown as
    // 48 x 64, a ratio of 3:4.
    make_image(out / "sideways.jpg", {.orientation = 6}, 64, 48);
    make_image(out / "IMG_1.JPG", {}, 40, 40);
    write_file(out / "notes.txt", "x");
    make_video(out / "clip \U0001F3AC.MOV", {.width = 160, .height = 90, .seconds = 3});
    make_video(out / "short.mp4", {.seconds = 0.5});
    make_image(out / "landscape.jpg", {}, 160, 120);
    // Frames of 16000 x 16000: over the pixel limit, not decoded for a preview.
    write_one_frame_movie(out / "huge.mov", black_jpeg(16000, 16000), 16000, 16000, 60);
    const std::vector<std::string> files = {(out / "sideways.jpg").string(), (out / "IMG_1.JPG").string(),
                                            (out / "notes.txt").string(), (out / "clip \U0001F3AC.MOV").string(),
                                            (out / "short.mp4").string(), (out / "landscape.jpg").string(),
                                            (out / "huge.mov").string()};
    ui::ManualFixDialog d(root, files, colors());
    d.preview_timeout = 120s;  // the real FFmpeg, on a machine that may be busy
    // Without FFmpeg at this path the clips that need it are left out, and one error fewer is
    // expected at the end.
    const std::string real = fs::exists("/usr/bin/ffmpeg") ? "/usr/bin/ffmpeg" : "";
    d.ffmpeg_path = real;
    LogCapture log;
    const int size = ui::px(325);

    // The picture as shown: inside the square, as large as it allows, its shape kept (the
    // shorter side within a pixel of the ratio's).
    auto expect_fitted = [&](const std::string& image, int ratio_w, int ratio_h) {
        const int w = std::stoi(in().text("image", "width", image)), h = std::stoi(in().text("image", "height", image));
        EXPECT_EQ(std::max(w, h), size);
        // The longer side is exact and the shorter may be rounded. A 4:3 picture 325 wide should
        // be 243.75 high, so 243 and 244 both pass.
        if (ratio_w >= ratio_h)
            EXPECT_NEAR(static_cast<double>(w) * ratio_h / ratio_w, h, 1.0) << w << "x" << h;
        else
            EXPECT_NEAR(static_cast<double>(h) * ratio_w / ratio_h, w, 1.0) << w << "x" << h;
    };

    preview(d, row_of(d, files[0]));
    std::string img = image_of(d.preview_lbl);
    ASSERT_FALSE(img.empty());
    expect_fitted(img, 3, 4);  // upright, the 4:3 picture stands on its short side
    const int width = std::stoi(in().text("image", "width", img));
    // Samples just inside the two upper corners: after the turn the left one is green and the
    // right one is not. Limits are used instead of exact colours because JPEG does not keep them
    // exactly.
    auto tl = pixel(img, 2, 2), tr = pixel(img, width - 3, 2);
    EXPECT_LT(tl[0], 60);
    EXPECT_GT(tl[1], 190) << "turned upright";
    EXPECT_LT(tr[1], 60);
    EXPECT_EQ(d.preview_lbl.text(), "");

    // The extension is in capitals and must still be taken for a photo.
    preview(d, row_of(d, files[1]));
    EXPECT_FALSE(image_of(d.preview_lbl).empty());
    preview(d, row_of(d, files[5]));
    img = image_of(d.preview_lbl);
    ASSERT_FALSE(img.empty());
    expect_fitted(img, 4, 3);

    // A file that is neither photo nor video gets a plain black picture with white words over it,
    // not an error.
    preview(d, row_of(d, files[2]));
    EXPECT_EQ(d.preview_lbl.text(), "Preview Not Available");
    img = image_of(d.preview_lbl);
    ASSERT_FALSE(img.empty()) << "the black picture behind the message";
    EXPECT_EQ(pixel(img, 100, 100), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(in().text(d.preview_lbl.path(), "cget", "-foreground"), "white");

    if (!real.empty()) {
        preview(d, row_of(d, files[3]));
        EXPECT_EQ(d.preview_lbl.text(), "");
        img = image_of(d.preview_lbl);
        ASSERT_FALSE(img.empty());
        expect_fitted(img, 16, 9);

        // Half a second of video ends in an error that is also logged, unlike the over-limit movie
        // further down. That difference is what the count of log records at the end relies on.
        preview(d, row_of(d, files[4]));
        EXPECT_EQ(d.preview_lbl.text(), "Preview Error");
        // With this variable set, pictures of the screen are saved to look at; no check depends on
        // them.
        if (const char* shots = std::getenv("ZELVO_SHOTS")) {
            fs::create_directories(shots);
            platform::run_process("import", {"-window", "root", std::string(shots) + "/manual_fix_preview_error.png"});
        }

        // As a video FFmpeg cannot read, and no error.
        preview(d, row_of(d, files[6]));
        EXPECT_EQ(d.preview_lbl.text(), "Preview Not Available");
        if (const char* shots = std::getenv("ZELVO_SHOTS"))
            platform::run_process("import", {"-window", "root", std::string(shots) + "/manual_fix_preview_over_limit.png"});
    }

    // FFmpeg missing where the program looks for it.
    d.ffmpeg_path = (dir / "Tools" / "FFmpeg" / "ffmpeg").string();
    preview(d, row_of(d, files[3]));
    EXPECT_EQ(d.preview_lbl.text(), "Preview Error");
    // A failing FFmpeg is no error: nothing is logged.
    d.ffmpeg_path = write_script(dir / "failing", "exit 1");
    preview(d, row_of(d, files[3]));
    EXPECT_EQ(d.preview_lbl.text(), "Preview Not Available");

    // The missing FFmpeg gives one error and the short clip, tried just with a real FFmpeg,
    // another. The text file, the over-limit movie and the failing script must add none.
    int errors = 0;
    for (const auto& r : log.records())
        if (r.message.rfind("Preview Error: ", 0) == 0) {
            EXPECT_EQ(r.level, log::Level::Error);
            ++errors;
        }
    EXPECT_EQ(errors, real.empty() ? 1 : 2) << "the short clip and the missing FFmpeg";
    d.win.destroy();
}

TEST_F(ManualFix, AnFFmpegThatNeverEndsLeavesTheWindowLive) {
    TempDir dir;
    write_file(dir / "out" / "clip.mp4", "x");
    ui::ManualFixDialog d(root, {(dir / "out" / "clip.mp4").string(), (dir / "out" / "b.jpg").string()}, colors());
    // With exec the shell becomes the sleep itself, so stopping the process that was started stops
    // the sleep and leaves no child behind.
    d.ffmpeg_path = write_script(dir / "ffmpeg", "exec sleep 600");
    // Short enough to run out during the test; it comes back as "1.5 s" in the logged message.
    d.preview_timeout = 1500ms;
    LogCapture log;
    const std::size_t clip = row_of(d, (dir / "out" / "clip.mp4").string()), photo = row_of(d, (dir / "out" / "b.jpg").string());
    d.rows[clip].name_btn.invoke();
    // Checked with no pumping in between: the press itself must put up the file's name and clear
    // the old picture.
    EXPECT_EQ(d.preview_lbl.text(), "clip.mp4\n\nLoading preview\u2026") << "at once, before any picture";
    EXPECT_EQ(image_of(d.preview_lbl), "");
    // Meanwhile the window answers: typing, filling and a timer all go on.
    bool ticked = false;
    // A timer can fire just if the event loop keeps turning while FFmpeg hangs.
    in().after(50, [&] { ticked = true; });
    ASSERT_TRUE(pump_until([&] { return ticked; }));
    d.rows[photo].entry.set("20260426");
    EXPECT_EQ(d.entry_text(d.rows[photo].path), "20260426");
    EXPECT_EQ(d.preview_lbl.text(), "clip.mp4\n\nLoading preview\u2026");
    ASSERT_TRUE(pump_until([&] { return d.preview_lbl.text() == "Preview Error"; }, 60000));
    bool logged = false;
    for (const auto& m : log.messages()) logged |= m == "Preview Error: FFmpeg did not finish within 1.5 s and was stopped";
    EXPECT_TRUE(logged);
    d.win.destroy();
}

TEST_F(ManualFix, AVideoPreviewLeavesTheWindowAnswering) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no FFmpeg";
    TempDir dir;
    const fs::path clip = dir / "out" / "VID_20240102.mp4";
    fs::create_directories(clip.parent_path());
    make_video(clip, {.width = 320, .height = 180, .seconds = 3});
    // The real FFmpeg, started only once the window has shown it answers meanwhile: a window that
    // waited for FFmpeg would never let it go. (After a minute it goes all the same, saying so, so
    // that such a window fails instead of hanging.)
    const fs::path go = dir / "go", let_go = dir / "let-go";
    // The script looks for the "go" file up to 3000 times, 0.02 s apart, which makes the minute.
    // It leaves "let-go" behind only if "go" was there, so running out of time can be told from
    // being released. Then it becomes the real FFmpeg with the same arguments.
    d_ffmpeg_ = write_script(dir / "ffmpeg", "i=0\nwhile [ ! -e \"" + go.string() +
                                                 "\" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\n"
                                                 "[ -e \"" + go.string() + "\" ] && : > \"" + let_go.string() +
                                                 "\"\nexec /usr/bin/ffmpeg \"$@\"");
    ui::ManualFixDialog d(root, {clip.string()}, colors());
    d.ffmpeg_path = d_ffmpeg_;
    d.preview_timeout = 120s;
    in().update();

    int ticks = 0;
    bool making = true;
    // Held in a named function so that it can queue itself again every 20 ms. Clearing `making`
    // ends the chain, as the next tick returns without queuing another.
    std::function<void()> tick = [&] {
        if (!making) return;
        // The fifth tick releases the script, so a picture made this way shows that the window's
        // timers ran while FFmpeg was held.
        if (++ticks == 5) write_file(go, "");
        in().after(20, tick);
    };
    // Queued before the press, so the ticks are already waiting when the preview starts.
    in().after(0, tick);
    d.rows[0].name_btn.invoke();
    // Longer than the 120 s given to the preview, so a timeout would show up as the dialog's own
    // message and not as a failed wait.
    ASSERT_TRUE(pump_until([&] { return !loading(d); }, 180000));
    making = false;
    in().update();

    EXPECT_TRUE(fs::exists(let_go)) << "the window's timer let FFmpeg go while it waited";
    EXPECT_GE(ticks, 5);
    // The frame, in its own 16:9 shape.
    const std::string img = image_of(d.preview_lbl);
    ASSERT_FALSE(img.empty()) << d.preview_lbl.text();
    const int w = std::stoi(in().text("image", "width", img)), h = std::stoi(in().text("image", "height", img));
    EXPECT_EQ(w, ui::px(325));
    // A width of 325 calls for a height of 182.8, so 182 and 183 both pass.
    EXPECT_NEAR(w * 9.0 / 16.0, h, 1.0);
    d.win.destroy();
}

TEST_F(ManualFix, ARowsOnlyAnsweredPreviewShows) {
    TempDir dir;
    make_image(dir / "a.jpg", {}, 20, 20);
    write_file(dir / "slow.mp4", "x");
    ui::ManualFixDialog d(root, {(dir / "slow.mp4").string(), (dir / "a.jpg").string()}, colors());
    const fs::path ended = dir / "ended";
    // Takes a second, leaves a file to show that it has ended and then fails, so its late answer
    // would be a message in place of the photo.
    d.ffmpeg_path = write_script(dir / "ffmpeg", "sleep 1\n: > \"" + ended.string() + "\"\nexit 1");
    const std::size_t slow = row_of(d, (dir / "slow.mp4").string());
    d.rows[slow].name_btn.invoke();
    // The photo is requested and shown while the first request is still running.
    preview(d, row_of(d, (dir / "a.jpg").string()));
    const std::string photo = image_of(d.preview_lbl);
    ASSERT_FALSE(photo.empty());
    // The slower, earlier request ends later and must not replace the photo.
    ASSERT_TRUE(pump_until([&] { return fs::exists(ended); }));
    // The script's end is not yet the arrival of its result, so the loop runs for another half
    // second to give a stale answer the time to do harm.
    auto until = std::chrono::steady_clock::now() + 500ms;
    pump_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(image_of(d.preview_lbl), photo);

    // Pressed while the photo shows, the slow file takes the column at once: no picture of
    // another file stands for it while its own is made.
    d.rows[slow].name_btn.invoke();
    EXPECT_EQ(d.preview_lbl.text(), "slow.mp4\n\nLoading preview\u2026");
    EXPECT_EQ(image_of(d.preview_lbl), "");
    // The second request for the slow file is the latest one, so this time its failure has to be
    // shown.
    ASSERT_TRUE(pump_until([&] { return !loading(d); }));
    EXPECT_EQ(d.preview_lbl.text(), "Preview Not Available");
    d.win.destroy();
}

TEST_F(ManualFix, ManyCopiesAreBuiltAsTheListScrolls) {
    std::vector<std::string> files;
    // The remainder by 3 deals the files out in turn, 200 to each of three folders.
    for (int i = 0; i < 600; ++i) files.push_back("/out/f" + std::to_string(i % 3) + "/IMG_" + std::to_string(i) + ".jpg");
    boxes.clear();
    // Answers the question about missing dates, which must come because just one of the three
    // folders is filled in.
    answers = {true};
    auto d = std::make_unique<ui::ManualFixDialog>(root, files, colors());
    in().update();
    const size_t first = d->rows_built();
    EXPECT_LT(first, files.size());
    // Filling reaches rows that have no widgets yet.
    const auto& last_of_first = d->rows[d->groups[0].rows.back()];
    // Makes sure that the row really has no entry widget yet; otherwise the fill below would not
    // test text kept for a row still to be built.
    ASSERT_FALSE(last_of_first.entry.valid());
    d->groups[0].entry.set("20200202");
    d->groups[0].apply_btn.invoke();
    EXPECT_EQ(d->entry_text(last_of_first.path), "20200202");
    d->scroll.scroll_to(1.0);
    ASSERT_TRUE(pump_until([&] { return d->rows_built() > first; }));
    // Building goes on in steps as events run, so the list is sent to its end again and again. The
    // condition is never true, so each round pumps for its full 150 ms; a hundred rounds limit the
    // wait to about 15 seconds.
    for (int i = 0; i < 100 && d->rows_built() < files.size(); ++i) {
        d->scroll.scroll_to(1.0);
        pump_until([&] { return false; }, 150);
    }
    EXPECT_EQ(d->rows_built(), files.size());
    EXPECT_EQ(last_of_first.entry.get(), "20200202") << "a row built late shows what was filled in";
    in().after(0, [&] { d->btn_process.invoke(); });
    d->win.wait();
    // The 200 files of the filled folder come back, and the 400 without a date are left out.
    ASSERT_EQ(d->result_data.size(), 200u);
    EXPECT_EQ(d->result_data.front().second, "2020:02:02 12:00:00");
}

TEST_F(ManualFix, LayoutWithSeveralFoldersAndAPreview) {
    TempDir dir;
    const fs::path out = dir / "ZelvoFolder";
    const std::vector<fs::path> folders = {out / "WhatsApp Images" / "Sent", out / "Messenger \U0001F4AC",
                                           out / "\u5199\u771F 2024" / "Holiday in the mountains with the whole family"};
    std::vector<std::string> files;
    const char* names[] = {"IMG-20240101-WA0001.jpg", "received_1234567890123456789012345678901234567890_from_chat.jpg",
                           "VID-20240102-WA0003.mp4", "\U0001F389 party.jpg", "screenshot.png"};
    int n = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& f : folders) {
            fs::create_directories(f);
            // Five names are dealt over nine files, and the number of the round goes in front, so
            // names in a folder differ. The videos hold no real footage, as none of them is
            // previewed here.
            const fs::path p = f / (std::to_string(round) + "_" + names[n++ % 5]);
            if (p.extension() == ".mp4")
                write_file(p, "x");
            else
                make_image(p, {.orientation = round == 0 ? 6 : 0}, 120, 90);
            files.push_back(p.string());
        }
    ui::ManualFixDialog d(root, files, colors());
    d.rows[0].entry.set("2024-01-01");
    d.groups[1].entry.set("202401");
    in().update();
    // Row 0 is the long "0_received_" name in the Messenger folder, which sorts first; it is a
    // real picture, so a preview must appear.
    preview(d, 0);
    ASSERT_FALSE(image_of(d.preview_lbl).empty());
    EXPECT_EQ(d.preview_frame.width(), ui::px(345)) << "the preview column keeps its width";
    // Both buttons must lie within the window's height, however many rows the list holds.
    for (const ui::Widget* w : {static_cast<ui::Widget*>(&d.btn_skip), static_cast<ui::Widget*>(&d.btn_process)}) {
        EXPECT_GE(w->root_y(), d.win.root_y());
        EXPECT_LE(w->root_y() + w->height(), d.win.root_y() + d.win.height());
    }
    // Seen from the left: folder name, then "Use Mod", the folder's entry and "Apply to all".
    const auto& g = d.groups[0];
    EXPECT_LT(g.label.root_x(), g.use_mod_btn.root_x());
    EXPECT_LT(g.use_mod_btn.root_x(), g.entry.root_x());
    EXPECT_LT(g.entry.root_x(), g.apply_btn.root_x());
    const auto& r = d.rows[0];
    EXPECT_LT(r.name_btn.root_x(), r.mod_lbl.root_x());
    EXPECT_LT(r.mod_lbl.root_x(), r.use_mod_btn.root_x());
    EXPECT_LT(r.use_mod_btn.root_x(), r.entry.root_x());
    if (const char* shots = std::getenv("ZELVO_SHOTS")) {
        // The screen's size goes into the file name, so pictures from screens of different sizes
        // do not overwrite each other.
        fs::create_directories(shots);
        platform::run_process("import", {"-window", "root",
                                         std::string(shots) + "/manual_fix_" + std::to_string(in().screen_width()) + "x" +
                                             std::to_string(in().screen_height()) + ".png"});
    }
    d.win.destroy();
}
