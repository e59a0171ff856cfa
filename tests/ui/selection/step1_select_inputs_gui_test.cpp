/*
 * Drives the input page and its folder scan through a real window, with key presses, pointer
 * motion and button presses sent to the widgets. Folders picked in the tree pass the add rules
 * into app->input_folders, which the list shows shortened and whose total size is worked out in
 * the background. The next button starts a scan on another thread, and its result goes through a
 * dialog for clashing names and one for unsupported files, where there are any, before the output
 * page shows. Results arrive through the event loop, so the tests pump events until a condition
 * holds, and longer where a late result must not show.
 */
#include "ui/selection/step1_select_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/helpers.h"
#include "platform/process.h"
#include "selection_gui_fixture.h"
#include "ui/shell/settings_choices.h"
#include "ui/shell/step3_settings.h"
#include "ui/shell/tooltip.h"

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

// A folder name of 150 characters, as a messaging app's export folder can have.
std::string long_folder_name() {
    std::string name = "WhatsApp Images received from the family group chat during the summer holidays at the";
    while (name.size() < 150) name += " seaside";
    // The loop adds whole words and so may overshoot; this cuts to exactly 150. The text is plain
    // ASCII, so the cut cannot split a character.
    name.resize(150);
    return name;
}

}  // namespace

class InputPageGui : public SelectionGuiTest {
protected:
    // The texts as the list shows them, which may be shortened; the whole paths are in
    // app->input_folders.
    std::vector<std::string> list_rows() {
        std::vector<std::string> out;
        for (int i = 0; i < inputs_page().listbox.size(); ++i) out.push_back(inputs_page().listbox.get(i));
        return out;
    }
    std::string size_text() { return inputs_page().lbl_total_size.text(); }
    bool next_enabled() { return inputs_page().btn_next.state() == ui::State::Normal; }
    std::string in_root(const std::string& name) { return (root / name).string(); }
};

TEST_F(InputPageGui, TheTreeReadsFoldersWhenTheyAreOpened) {
    for (const auto& n : ODD_NAMES) fs::create_directories(root / n / "inner");
    // This folder, Windows and top.jpg must not turn up as rows: the rows expected below leave all
    // three out.
    fs::create_directories(root / ".hidden");
    fs::create_directories(root / "Windows");
    fs::create_directories(root / "files only");
    write_file(root / "files only" / "a.jpg", "x");
    write_file(root / "top.jpg", "x");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    auto& t = *inputs_page().tree;

    // The root row carries its path and a placeholder until it is opened.
    auto tops = t.tree.children("");
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(t.tree.text(tops[0]), root.path().string());
    EXPECT_EQ(t.path_value(tops[0]), root.path().string());
    EXPECT_EQ(row_texts(t, tops[0]), std::vector<std::string>{"loading..."});
    EXPECT_EQ(t.path_value(t.tree.children(tops[0])[0]), "dummy");

    open_row(t, tops[0]);
    // Rows are ordered by character value here: the hyphen and the bracket come before the
    // letters, and É, 写 and the emoji follow.
    EXPECT_EQ(row_texts(t, tops[0]), (std::vector<std::string>{"-leading dash", "[exec touch x]", "files only",
                                                                "with space", "Été 2021", "写真", EMOJI + " Party"}));
    const std::string party = row(t, tops[0], EMOJI + " Party");
    EXPECT_EQ(t.path_value(party), in_root(EMOJI + " Party"));
    // Reading a folder also looks one level ahead. The party folder holds inner, so it gets a
    // placeholder row that makes it expandable, while "files only" holds just a picture and gets
    // no child.
    EXPECT_EQ(row_texts(t, party), std::vector<std::string>{"loading..."});
    EXPECT_EQ(row_texts(t, party).size(), 1u);
    const std::string files_only = row(t, tops[0], "files only");
    EXPECT_TRUE(t.tree.children(files_only).empty()) << "a folder of files has no expander";

    // Opened by keyboard anyway, it says so; a folder that vanished says it cannot be read.
    open_row(t, files_only);
    EXPECT_EQ(row_texts(t, files_only), std::vector<std::string>{"[Empty]"});
    EXPECT_EQ(t.path_value(t.tree.children(files_only)[0]), "");
    // The row was read while the folder existed, so it still stands in the tree, and only opening
    // it finds the folder gone.
    fs::remove_all(root / "with space");
    const std::string gone = row(t, tops[0], "with space");
    open_row(t, gone);
    EXPECT_EQ(row_texts(t, gone), std::vector<std::string>{"[Access Denied]"});

    // Opening again reads the disk again: a new folder appears.
    fs::create_directories(root / "files only" / "new");
    // The new reading replaces the [Empty] row, so no stale child stays beside the new folder.
    open_row(t, files_only);
    EXPECT_EQ(row_texts(t, files_only), std::vector<std::string>{"new"});
    // Rows that stand for no folder change nothing when opened.
    const std::string denied = t.tree.children(gone)[0];
    open_row(t, denied);
    EXPECT_EQ(row_texts(t, gone), std::vector<std::string>{"[Access Denied]"});

    // Several rows at once on the input page, reported in tree order; rows of no folder add nothing.
    t.tree.selection_set({party, denied, t.tree.children(files_only)[0]});
    // Selected as party, denied, new, but reported from the top of the tree down as new, denied,
    // party. The denied row stands for no folder and comes back as an empty string, so a caller
    // has to expect "" among the values.
    EXPECT_EQ(t.selected_values(), (std::vector<std::string>{in_root("files only") + "/new", "", in_root(EMOJI + " Party")}));
    shot("input_page_tree");
}

TEST_F(InputPageGui, ACutFolderNameShowsWholeInATooltip) {
    const std::string long_name = long_folder_name();
    fs::create_directories(root / long_name);
    fs::create_directories(root / "DCIM");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    auto& t = *inputs_page().tree;
    const std::string top = t.tree.children("").at(0);
    open_row(t, top);
    interp->update();
    // Tk gives a row's box as x, y, width and height, so a row at 40 that is 20 high is pointed at
    // in its middle, at 50. The box is empty for a row that is not on screen, and then no motion
    // is sent, as it would go to a wrong place.
    auto hover = [&](const std::string& item) {
        const auto box = interp->call({t.tree.path(), "bbox", item}).value.elements();
        EXPECT_EQ(box.size(), 4u);
        if (box.size() != 4) return;
        const int y = static_cast<int>(box[1].as_int().value_or(0) + box[3].as_int().value_or(0) / 2);
        interp->call({"event", "generate", t.tree.path(), "<Motion>", "-x", 40, "-y", y});
        interp->update();
    };
    hover(row(t, top, long_name));
    ASSERT_FALSE(t.name_tip->window().empty()) << "a tooltip for the cut name";
    EXPECT_TRUE(interp->window_exists(t.name_tip->window()));
    EXPECT_EQ(t.name_tip->text(), long_name);
    shot("input_tree_name_tooltip");
    // A name shown whole has none; leaving the tree closes the tooltip.
    hover(row(t, top, "DCIM"));
    EXPECT_TRUE(t.name_tip->window().empty());
    // Brings the tooltip back, so that leaving the tree has one to close.
    hover(row(t, top, long_name));
    EXPECT_FALSE(t.name_tip->window().empty());
    interp->call({"event", "generate", t.tree.path(), "<Leave>"});
    interp->update();
    EXPECT_TRUE(t.name_tip->window().empty());
}

// The list shortens a long path in the middle: pointed at, the entry shows it whole in a
// tooltip, as the tree does with a cut name; an entry shown whole has none.
TEST_F(InputPageGui, AShortenedListEntryShowsTheWholePathInATooltip) {
    const std::string long_name = long_folder_name();
    fs::create_directories(root / long_name);
    fs::create_directories(root / "DCIM");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    add_from_root({long_name, "DCIM"});
    interp->update();
    auto& page = inputs_page();
    ASSERT_EQ(app->input_folders.size(), 2u);
    // The checks below rely on tip following the tooltip as it opens and closes: window() has to
    // hand out a reference to the live value, since a returned copy would stay as it was here.
    const std::string& tip = page.list_tip->window();
    auto point_at = [&](int index) {
        const auto box = interp->call({page.listbox.path(), "bbox", index}).value.elements();
        ASSERT_EQ(box.size(), 4u);
        const int y = static_cast<int>(box[1].as_int().value_or(0) + box[3].as_int().value_or(0) / 2);
        interp->call({"event", "generate", page.listbox.path(), "<Motion>", "-x", 20, "-y", y});
        interp->update();
    };
    int shortened = 0;
    // The second round moves from the last entry back to the first, so whichever comes first in
    // the list, the tooltip is tested both appearing after an entry shown whole and vanishing
    // after a shortened one.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 2; ++i) {
            const std::string& whole = app->input_folders[static_cast<std::size_t>(i)];
            SCOPED_TRACE(whole);
            point_at(i);
            // The test does not assume which entry is the long one: a text that differs from the
            // stored path marks it.
            if (page.listbox.get(i) == whole) {
                EXPECT_TRUE(tip.empty()) << "no tooltip for a path shown whole";
                continue;
            }
            ++shortened;
            ASSERT_FALSE(tip.empty()) << "a tooltip for the shortened path";
            EXPECT_TRUE(interp->window_exists(tip));
            EXPECT_EQ(page.list_tip->text(), whole);
            if (round == 0) shot("input_list_tooltip");
        }
    // The one long path counts once in each round. Without this check the test would pass if both
    // entries were shown whole.
    EXPECT_EQ(shortened, 2) << "the long path is shortened";
    interp->call({"event", "generate", page.listbox.path(), "<Leave>"});
    interp->update();
    EXPECT_TRUE(tip.empty());
}

TEST_F(InputPageGui, FoldersAreAddedSortedRemovedAndCleared) {
    // Six files of 1000 bytes make 6000 bytes, and 6000 / 1024 gives the 5.86 KB expected below.
    // The two folders added next are empty and leave the total as it is.
    for (const auto& n : ODD_NAMES) write_file(root / n / "photo.jpg", std::string(1000, 'x'));
    // Empty ones whose order depends on whether case counts.
    std::vector<std::string> names = ODD_NAMES;
    for (const char* n : {"Pictures", "a"}) {
        fs::create_directories(root / n);
        names.push_back(n);
    }
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    EXPECT_EQ(size_text(), "Total Size: 0.00 B");
    EXPECT_FALSE(next_enabled());

    ScriptedBoxes boxes;
    // The hook keeps a pointer to boxes, so it is declared after it and destroyed before it.
    tk::ScopedMessageBoxHook hook(boxes.hook());
    add_from_root(names);
    EXPECT_TRUE(boxes.calls.empty());
    // In the order the tree shows them.
    std::vector<std::string> expected;
    for (const auto& n : row_texts(*inputs_page().tree, inputs_page().tree->tree.children("").at(0)))
        expected.push_back(in_root(n));
    ASSERT_EQ(expected.size(), names.size());
    EXPECT_EQ(app->input_folders, expected);  // byte for byte, emoji included
    std::vector<std::string> shown;
    for (const auto& p : expected) shown.push_back(truncate_path(p, 55));
    EXPECT_EQ(list_rows(), shown);
    EXPECT_TRUE(next_enabled());
    // The total is worked out in the background and arrives through the event loop, so it has to
    // be waited for.
    ASSERT_TRUE(pump_until([&] { return size_text() == "Total Size: 5.86 KB"; })) << size_text();
    shot("input_page_folders");

    // Remove two rows chosen by their place in the list.
    inputs_page().listbox.selection_set(0);
    // Both rows chosen hold a photo: 4 of the 6 files remain, and 4000 / 1024 is shown as 3.91 KB.
    inputs_page().listbox.selection_set(5);
    inputs_page().remove_folder();
    // The later index goes first: erasing index 0 before it would move the other folder from 5 to
    // 4.
    expected.erase(expected.begin() + 5);
    expected.erase(expected.begin());
    EXPECT_EQ(app->input_folders, expected);
    EXPECT_TRUE(inputs_page().listbox.selection().empty());
    ASSERT_TRUE(pump_until([&] { return size_text() == "Total Size: 3.91 KB"; })) << size_text();

    // Nothing selected: nothing changes, and no new size is worked out.
    inputs_page().remove_folder();
    EXPECT_EQ(size_text(), "Total Size: 3.91 KB");

    // Clear All shows zero at once, and the total still being worked out for the old list is dropped.
    add_from_root({"-leading dash"});
    // Read straight after the button press, before events are handled that could bring the result.
    EXPECT_EQ(size_text(), "Calculating size...");
    inputs_page().btn_clear.invoke();
    EXPECT_TRUE(app->input_folders.empty());
    EXPECT_EQ(size_text(), "Total Size: 0.00 B");
    EXPECT_FALSE(next_enabled());
    // Gives a late total time to arrive; if it were still accepted, it would overwrite the zero.
    pump(300);
    EXPECT_EQ(size_text(), "Total Size: 0.00 B");
    ASSERT_TRUE(pump_until([&] { return app->active_work() == 0; }));
}

// A user without a mouse: Tab into the tree, arrows to browse, Tab to the button, space to add.
TEST_F(InputPageGui, TheKeyboardAloneAddsAFolder) {
    fs::create_directories(root / ("\xE5\x86\x99\xE7\x9C\x9F " + EMOJI));
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    auto& t = *inputs_page().tree;
    // Sends the key to whichever widget has the focus, as a real key press would go, so a Tab that
    // lands elsewhere makes the next step fail.
    auto key = [&](const std::string& k) {
        interp->call({"event", "generate", interp->text("focus"), "<KeyPress-" + k + ">"});
        interp->update();
    };
    // -force takes the focus even when the window is not the active one, which a test run cannot
    // count on.
    interp->call({"focus", "-force", t.tree.path()});
    interp->update();
    ASSERT_EQ(interp->text("focus"), t.tree.path());
    EXPECT_EQ(t.tree.focus_item(), t.tree.children("").at(0)) << "the first row takes the focus";
    key("Right");  // opens the root
    key("Down");   // and chooses its one folder
    ASSERT_EQ(t.tree.selection().size(), 1u);
    EXPECT_EQ(t.tree.text(t.tree.selection()[0]), "\xE5\x86\x99\xE7\x9C\x9F " + EMOJI);
    key("Tab");
    EXPECT_EQ(interp->text("focus"), inputs_page().btn_add.path());
    key("space");
    EXPECT_EQ(app->input_folders, std::vector<std::string>{in_root("\xE5\x86\x99\xE7\x9C\x9F " + EMOJI)});
}

TEST_F(InputPageGui, SpaceReadsARowAsReturnDoesAndTheFocusedRowIsMarked) {
    fs::create_directories(root / "files only");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    auto& t = *inputs_page().tree;
    const std::string top = t.tree.children("").at(0);
    open_row(t, top);
    const std::string files_only = row(t, top, "files only");
    ASSERT_TRUE(t.tree.children(files_only).empty());
    // Made after the tree read "files only" as having no sub-folder, so only a new reading of the
    // disk can show it.
    fs::create_directories(root / "files only" / "new");
    t.tree.set_focus_item(files_only);
    interp->call({"event", "generate", t.tree.path(), "<KeyPress-space>"});
    interp->update();
    EXPECT_EQ(row_texts(t, files_only), std::vector<std::string>{"new"}) << "read as Return reads it";
    // Only with ZELVO_SHOTS set is a picture of the whole screen taken; no check depends on it or
    // on the outcome of import.
    if (const char* shots = std::getenv("ZELVO_SHOTS")) {
        fs::create_directories(shots);
        platform::run_process("import", {"-window", "root", std::string(shots) + "/tree_focus.png"});
    }

    // The rows draw a focus ring round the name of the focused row, and the expand triangles
    // grow with the display.
    EXPECT_NE(interp->text("ttk::style", "layout", "Item").find("Treeitem.focus"), std::string::npos);
    // The size is 12 times the display scaling, cut to whole pixels: a scaling of 1.3 gives 15.6
    // and so 15.
    EXPECT_EQ(interp->text("ttk::style", "lookup", "Item", "-indicatorsize"),
              std::to_string(static_cast<int>(12 * ui::widget_scaling())));
}

TEST_F(InputPageGui, NestingAndSameNamesAreAskedAndRefused) {
    fs::create_directories(root / "A" / "B");
    fs::create_directories(root / "A" / "C");
    fs::create_directories(root / "other" / "B");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    auto& t = *inputs_page().tree;
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());

    const std::string a = open_path(t, {"A"});
    t.tree.selection_set({row(t, a, "B"), row(t, a, "C")});
    inputs_page().add_folders();
    EXPECT_EQ(app->input_folders, (std::vector<std::string>{in_root("A/B"), in_root("A/C")}));

    // A folder of the same last name elsewhere is refused, naming both.
    const std::string other = row(t, t.tree.children("")[0], "other");
    open_row(t, other);
    // Inputs are copied to output sub-folders named after them, so A/B and other/B would both land
    // in a sub-folder B.
    t.tree.selection_set({row(t, other, "B")});
    inputs_page().add_folders();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Warning);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Warning - Invalid Input Folder");
    EXPECT_NE(boxes.calls[0].message.find(in_root("other/B")), std::string::npos);
    EXPECT_NE(boxes.calls[0].message.find(in_root("A/B")), std::string::npos);
    EXPECT_EQ(boxes.calls[0].parent, "");

    // The parent: No keeps the list, Yes replaces both sub-folders.
    t.tree.selection_set({a});
    // The answers are used up in order, one for each of the two calls below.
    boxes.answers = {false, true};
    inputs_page().add_folders();
    EXPECT_EQ(app->input_folders.size(), 2u);
    inputs_page().add_folders();
    EXPECT_EQ(app->input_folders, std::vector<std::string>{in_root("A")});
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[1].kind, tk::MessageKind::YesNo);
    EXPECT_EQ(boxes.calls[1].title, "Zelvorant: Confirm Folder Replacement");
    EXPECT_EQ(boxes.calls[1].message,
              "You are trying to add a parent folder:\n" + in_root("A") +
                  "\n\nHowever, one or more of its subfolders are already selected. Do you want to replace them and "
                  "select the entire parent folder instead?");

    // Inside a chosen folder: refused with the warning naming both.
    t.tree.selection_set({row(t, a, "B")});
    inputs_page().add_folders();
    ASSERT_EQ(boxes.calls.size(), 4u);
    EXPECT_EQ(boxes.calls[3].message, "The folder:\n" + in_root("A/B") +
                                          "\n\ncannot be selected because it is located inside an already selected "
                                          "folder:\n" +
                                          in_root("A") + "\n\nThis would cause files to be processed twice.");
    EXPECT_EQ(app->input_folders, std::vector<std::string>{in_root("A")});
    ASSERT_TRUE(pump_until([&] { return app->active_work() == 0; }));
}

// ---- The scan

class ScanGui : public InputPageGui {
protected:
    // Returns while the scan is still running, so a test can look at the popup or cancel before it
    // pumps events to the end.
    void add_and_scan(const std::vector<std::string>& names) {
        add_from_root(names);
        inputs_page().btn_next.invoke();
    }
    bool on_output_page() { return page_on_top() == "Step2SelectOutput"; }
    std::vector<std::string> skipped() { return *app->conflict_skipped_files; }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // The radio button of a group, the group found by the text of its label.
    std::string radio_in_group(const std::string& dialog, const std::string& group_label, const std::string& part) {
        std::string label = find_by_text(dialog, group_label);
        if (label.empty()) return "";
        std::string box = interp->text("winfo", "parent", label);
        return find_containing(box, part);
    }
};

TEST_F(ScanGui, DuplicatesAndUnsupportedFilesAreAskedThenTheOutputPageShows) {
    const fs::path ete = root / "Été 2021", photos = root / "写真";
    // Names that differ only in case and extension clash within a kind. That gives three groups:
    // IMG_1, the party photos and the clips; "[exec touch x].png" clashes with nothing.
    write_file(ete / "IMG_1.jpg", std::string(10, 'x'));
    write_file(ete / "img_1.HEIC", std::string(20, 'x'));
    write_file(ete / "sub" / "notes.txt", "n");
    // Not counted by the dialog, which speaks of 1 unsupported file: that is notes.txt.
    write_file(ete / "Thumbs.db", "t");
    write_file(photos / (EMOJI + " party.jpg"), std::string(30, 'x'));
    write_file(photos / (EMOJI + " party.JPEG"), std::string(40, 'x'));
    // In Tcl square brackets run a command. A name pasted into a script would run touch x and
    // leave a file x in the working directory, which the last check looks for.
    write_file(photos / "[exec touch x].png", std::string(5, 'x'));
    write_file(photos / "-clip.mov", std::string(50, 'x'));
    write_file(photos / "-CLIP.mp4", std::string(60, 'x'));
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    // Set to the opposite of the answer given below, so that the "copy" found at the end has to
    // come from the dialog.
    app->unsupported_action = "skip";

    std::string conflict_text, unsupported_text;
    // Queued before the scan starts, because the dialogs open from within it and are answered
    // inside their own waits. The steps are taken strictly in order, so the conflict dialog, which
    // opens first, has to be listed first.
    answer_dialogs({
        {"Zelvorant: Warning - Filename Conflicts Detected",
         [&](const std::string& w) {
             EXPECT_EQ(interp->text("wm", "resizable", w), "1 1");
             // Either spelling may head the group, so it is enough that one of the two is found.
             EXPECT_FALSE(find_by_text(w, "Base Name: 'IMG_1' (Images)").empty() &&
                          find_by_text(w, "Base Name: 'img_1' (Images)").empty());
             EXPECT_FALSE(find_by_text(w, "Base Name: '-clip' (Videos)").empty() &&
                          find_by_text(w, "Base Name: '-CLIP' (Videos)").empty());
             shot("conflict_dialog");
             // Keep the .JPEG of the party photos, skip both clips, keep the first IMG_1.
             std::string party_label = find_containing(w, "party' (Images)");
             ASSERT_FALSE(party_label.empty());
             std::string party_box = interp->text("winfo", "parent", party_label);
             invoke(find_containing(party_box, "party.JPEG"));
             std::string clip_label = find_containing(w, "' (Videos)");
             ASSERT_FALSE(clip_label.empty());
             // The same text can occur in the other groups, so the search is limited to the box
             // around the clips' label.
             invoke(find_by_text(interp->text("winfo", "parent", clip_label), "Skip all (don't process)"));
             press_button(w, "Continue");
         }},
        {"Zelvorant: Warning - Unsupported File Types",
         [&](const std::string& w) {
             EXPECT_EQ(interp->text("wm", "resizable", w), "0 0");
             EXPECT_FALSE(find_by_text(w, "1 unsupported file(s) found in your input folders.\nZelvorant cannot convert "
                                          "or resize these file types.\n\nYou can choose to copy these files to your "
                                          "ZelvoFolder to maintain your folder structure, or skip them.")
                              .empty());
             shot("unsupported_dialog");
             press_button(w, "Copy");
         }},
    });
    add_and_scan({"Été 2021", "写真"});
    EXPECT_EQ(inputs_page().btn_next.text(), "Scanning...");
    EXPECT_EQ(inputs_page().btn_next.state(), ui::State::Disabled);
    ASSERT_TRUE(pump_until([&] { return on_output_page(); })) << "titles seen: " << titles_seen.size();
    EXPECT_TRUE(dialogs_done());

    const std::string party_jpg = full_input_path(photos.string(), EMOJI + " party.jpg");
    const auto skip = skipped();
    EXPECT_TRUE(has(skip, party_jpg)) << "the emoji name must come back byte for byte";
    EXPECT_FALSE(has(skip, full_input_path(photos.string(), EMOJI + " party.JPEG")));
    EXPECT_TRUE(has(skip, full_input_path(photos.string(), "-clip.mov")));
    EXPECT_TRUE(has(skip, full_input_path(photos.string(), "-CLIP.mp4")));
    // The IMG_1 group was left at its preset choice, which keeps one file. The check does not say
    // which of the two that is, only that exactly one is skipped.
    EXPECT_NE(has(skip, full_input_path(ete.string(), "IMG_1.jpg")), has(skip, full_input_path(ete.string(), "img_1.HEIC")));
    // The party .jpg, both clips and one IMG_1 make 4.
    EXPECT_EQ(skip.size(), 4u);
    EXPECT_EQ(app->unsupported_action, "copy");
    // The totals include the skipped files: 105 bytes of images with the party .jpg among them,
    // and 110 bytes of video although both clips are skipped.
    EXPECT_EQ(app->total_input_img_size.load(), 10u + 20 + 30 + 40 + 5);
    EXPECT_EQ(app->total_input_vid_size.load(), 50u + 60);
    EXPECT_EQ(inputs_page().btn_next.text(), "Next Step");
    EXPECT_EQ(inputs_page().btn_next.state(), ui::State::Normal);
    EXPECT_FALSE(fs::exists("x")) << "a name is never run as a command";
}

TEST_F(ScanGui, ACancelledScanHandsNothingToTheNextOne) {
    // A and B each hold a clashing pair, and the sizes differ so that a mixed result shows: B
    // alone gives 7 + 7 = 14 bytes, and A would add 200.
    write_file(root / "A" / "a.jpg", std::string(100, 'x'));
    write_file(root / "A" / "A.png", std::string(100, 'x'));
    write_file(root / "B" / "b.jpg", std::string(7, 'x'));
    write_file(root / "B" / "B.png", std::string(7, 'x'));
    make_selection_app();
    app->show_frame("Step1SelectInputs");

    add_and_scan({"A", "B"});
    auto popups = app->window().popup_windows();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(interp->text("wm", "title", popups[0]), "Zelvorant: Scanning Input Folders");
    EXPECT_GT(app->active_work(), 0);
    // Closing the popup is Cancel.
    close_by_title_bar(popups[0]);
    interp->update();
    EXPECT_FALSE(interp->window_exists(popups[0]));
    EXPECT_TRUE(app->cancel_requested.load());
    EXPECT_EQ(inputs_page().btn_next.text(), "Next Step");
    EXPECT_EQ(inputs_page().btn_next.state(), ui::State::Normal);

    // At once, before the first scan's thread has ended, a second scan of B alone.
    inputs_page().listbox.selection_set(0);
    inputs_page().remove_folder();
    ASSERT_EQ(app->input_folders, std::vector<std::string>{in_root("B")});
    int conflict_dialogs = 0;
    // Both start at the failing value, so the checks at the end also fail if the dialog never
    // opens.
    bool lists_a = true, lists_b = false;
    answer_dialogs({{"Zelvorant: Warning - Filename Conflicts Detected", [&](const std::string& w) {
                         ++conflict_dialogs;
                         lists_a = !find_containing(w, in_root("A")).empty();
                         lists_b = !find_containing(w, in_root("B")).empty();
                         press_button(w, "Continue");
                     }}});
    inputs_page().btn_next.invoke();
    // The new scan has cleared the flag while the first thread may still be running, so the flag
    // alone cannot mark the first scan's result as cancelled.
    EXPECT_FALSE(app->cancel_requested.load());
    ASSERT_TRUE(pump_until([&] { return on_output_page(); }));
    // Long enough for the first scan to have posted anything it still could.
    ASSERT_TRUE(pump_until([&] { return app->active_work() == 0; }));
    pump(300);
    EXPECT_EQ(conflict_dialogs, 1);
    EXPECT_FALSE(lists_a);
    EXPECT_TRUE(lists_b);
    EXPECT_EQ(app->total_input_img_size.load(), 14u);
    EXPECT_EQ(skipped().size(), 1u);
    EXPECT_TRUE(app->window().popup_windows().empty());
}

// With no minimum time for the popup, the scan's hand-over comes while Tk still maps the popup.
// Posted work never runs inside that wait, so the popup is never destroyed under Tk's hands;
// a scan cancelled at once and the scan after it meet the same moment.
TEST_F(ScanGui, HandOverWhileThePopupIsBeingMapped) {
    write_file(root / "A" / "a.jpg", "x");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    add_from_root({"A"});
    // The setting outlives the test, so Restore puts back one second even when an ASSERT ends the
    // test early.
    ui::set_minimum_scan_popup_time(std::chrono::milliseconds(0));
    struct Restore {
        ~Restore() { ui::set_minimum_scan_popup_time(std::chrono::seconds(1)); }
    } restore;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        inputs_page().btn_next.invoke();
        // Odd rounds cancel the scan at once and start another, so the first may still be ending
        // when the second hands over.
        if (i % 2) {
            for (const auto& popup : app->window().popup_windows()) close_by_title_bar(popup);
            inputs_page().btn_next.invoke();
        }
        // Waiting for the work to end as well keeps a thread of this round from reaching into the
        // next.
        ASSERT_TRUE(pump_until([&] { return on_output_page() && app->active_work() == 0; }));
        EXPECT_TRUE(app->window().popup_windows().empty());
        app->show_frame("Step1SelectInputs");
    }
}

// A scan cancelled and not followed by another stays cancelled: no dialog, no page change.
TEST_F(ScanGui, ACancelledScanNeverFinishes) {
    // The folder holds a clash and an unsupported file, so a scan that went on would have to open
    // a dialog and could not finish unnoticed.
    write_file(root / "A" / "a.jpg", "1");
    write_file(root / "A" / "A.png", "1");
    write_file(root / "A" / "notes.txt", "1");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    add_and_scan({"A"});
    auto popups = app->window().popup_windows();
    ASSERT_EQ(popups.size(), 1u);
    // A dialog the cancelled scan should never have opened is closed, and counted.
    int opened = 0;
    answer_dialogs({{"Zelvorant: Warning - Filename Conflicts Detected", [&](const std::string& w) {
                         ++opened;
                         close_by_title_bar(w);
                     }}});
    close_by_title_bar(popups[0]);
    ASSERT_TRUE(pump_until([&] { return app->active_work() == 0; }));
    pump(300);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(page_on_top(), "Step1SelectInputs");
    EXPECT_TRUE(app->window().popup_windows().empty());
    // The folder's two images hold 2 bytes; the zero shows that a cancelled scan does not store
    // its totals.
    EXPECT_EQ(app->total_input_img_size.load(), 0u);
}

// The popup counts the files as the scan finds them.
TEST_F(ScanGui, ThePopupCountsTheFilesFound) {
    for (int i = 0; i < 100; ++i) write_file(root / "Many" / ("f" + std::to_string(i) + ".jpg"), "1");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    add_and_scan({"Many"});
    auto popups = app->window().popup_windows();
    ASSERT_EQ(popups.size(), 1u);
    const std::string popup = popups[0];
    bool counted = false;
    ASSERT_TRUE(pump_until([&] {
        // If the popup closes before the count was seen, the wait ends here and the check on
        // counted fails, instead of running into the time limit.
        if (!interp->window_exists(popup)) return true;
        counted = counted || !find_by_text(popup, "Files found: 100").empty();
        return counted;
    }));
    EXPECT_TRUE(counted);
    ASSERT_TRUE(pump_until([&] { return on_output_page(); }));
}

TEST_F(ScanGui, EmptyAndVanishedInputsGoStraightToTheOutputPage) {
    fs::create_directories(root / "Empty" / "inner");
    fs::create_directories(root / "Vanishing");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    // Left over as if from an earlier scan: the list, the action and the size must all be reset,
    // to empty, "skip" and 0, though no file is found.
    app->conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"old"});
    app->unsupported_action = "copy";
    app->total_input_img_size = 99;
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());

    add_from_root({"Empty", "Vanishing"});
    // Removed only after it was added, since the tree must have a row for it to be chosen.
    fs::remove_all(root / "Vanishing");
    inputs_page().btn_next.invoke();
    // The popup shows the count of the empty folders until it closes.
    auto popups = app->window().popup_windows();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_FALSE(find_by_text(popups[0], "Files found: 0").empty());
    EXPECT_FALSE(find_by_text(popups[0], "Time Elapsed: 0s").empty());
    shot("scanning_popup");
    ASSERT_TRUE(pump_until([&] { return on_output_page(); }));

    // The one warning names the folder that vanished; an empty folder is no reason for one.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, tk::MessageKind::Warning);
    EXPECT_NE(boxes.calls[0].message.find(in_root("Vanishing")), std::string::npos);
    EXPECT_EQ(boxes.calls[0].message.find(in_root("Empty")), std::string::npos);
    EXPECT_EQ(app->total_input_img_size.load(), 0u);
    EXPECT_EQ(app->total_input_vid_size.load(), 0u);
    EXPECT_TRUE(skipped().empty());
    EXPECT_EQ(app->unsupported_action, "skip");
}

TEST_F(ScanGui, CancelInTheDuplicateDialogStaysOnTheInputPage) {
    write_file(root / "D" / "x.jpg", "1");
    write_file(root / "D" / "X.heic", "1");
    write_file(root / "D" / "notes.txt", "1");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    // The pointer is kept and compared at the end, so the app must still hold the very same list
    // and not merely an equal one.
    const auto before = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"earlier"});
    app->conflict_skipped_files = before;
    app->unsupported_action = "copy";

    answer_dialogs({{"Zelvorant: Warning - Filename Conflicts Detected", [&](const std::string& w) {
                         // The choices made before Cancel are lost.
                         invoke(find_by_text(w, "Skip all (don't process)"));
                         close_by_title_bar(w);
                     }}});
    add_and_scan({"D"});
    ASSERT_TRUE(pump_until([&] { return dialogs_done() && app->window().popup_windows().empty(); }));
    // notes.txt would bring up the dialog for unsupported files next; this leaves time for it to
    // show if the scan wrongly went on.
    pump(200);
    EXPECT_EQ(page_on_top(), "Step1SelectInputs");
    EXPECT_EQ(titles_seen, std::vector<std::string>{"Zelvorant: Warning - Filename Conflicts Detected"});
    EXPECT_EQ(app->conflict_skipped_files, before);
    EXPECT_EQ(app->unsupported_action, "copy");
    EXPECT_EQ(inputs_page().btn_next.text(), "Next Step");
    EXPECT_EQ(inputs_page().btn_next.state(), ui::State::Normal);
}

TEST_F(ScanGui, ClosingTheWindowMidScanWaitsForTheScanToStop) {
    // Each picture lies in a folder of its own, which gives the scan 50 folders to walk through.
    for (int i = 0; i < 50; ++i) write_file(root / "Many" / ("d" + std::to_string(i)) / "a.jpg", "1");
    make_selection_app();
    app->show_frame("Step1SelectInputs");
    add_and_scan({"Many"});
    EXPECT_GT(app->active_work(), 0);
    close_by_title_bar(".");
    ASSERT_TRUE(pump_until([&] { return !app->window().exists(); }));
    // No wait stands between the two checks, so the work must have ended by the time the window is
    // seen to be gone.
    EXPECT_EQ(app->active_work(), 0);
}

TEST(ScanningPopupGui, ShowsTheCountAndTheWholeSeconds) {
    auto started = tk::Interp::create({.argv0 = "popup_test"});
    if (!started.interp) ZELVO_NO_DISPLAY() << "no display: " << started.error;
    {
        // The block ends the life of the window and the popup before the interpreter they were
        // made with is reset.
        ui::MainWindow root(*started.interp, {.title = "main", .width = 400, .height = 300});
        int cancels = 0;
        ui::ScanningPopup popup(root, WIN11_COLORS.at("light"), [&] { ++cancels; });
        EXPECT_EQ(popup.win.title(), "Zelvorant: Scanning Input Folders");
        EXPECT_EQ(started.interp->text("wm", "resizable", popup.win.path()), "0 0");
        // Elapsed time is cut to whole seconds and not rounded: 59.99 shows as 59s.
        struct Case {
            std::int64_t count;
            double elapsed;
            const char* status;
            const char* time;
        } cases[] = {{12345, 59.99, "Files found: 12345", "Time Elapsed: 59s"}, {0, 0.4, "Files found: 0", "Time Elapsed: 0s"}};
        for (const auto& c : cases) {
            popup.update_status(c.count, c.elapsed);
            EXPECT_EQ(popup.lbl_status.text(), c.status);
            EXPECT_EQ(popup.lbl_time.text(), c.time);
        }
        popup.win.destroy();
        popup.update_status(5, 5.0);  // after the window has gone: nothing, no error
        // Destroying the window from code does not count as a cancel.
        EXPECT_EQ(cancels, 0);
        root.destroy();
    }
    started.interp.reset();
}
