// The folder tree under a real window manager, driven by the real pointer: a refresh when the
// pointer comes back to the tree leaves the view where it was.
#include "ui/selection/file_system_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"
#include "selection_gui_fixture.h"
#include "ui/shell/managed_screens.h"
#include "ui/widgets/theme.h"

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

class TreeOnScreen : public SelectionGuiTest, public ::testing::WithParamInterface<ManagedScreen> {
protected:
    void SetUp() override {
        screen_ = std::make_unique<OnManagedScreen>(GetParam());
        if (!screen_->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << screen_->error();
        SelectionGuiTest::SetUp();
    }
    void TearDown() override {
        SelectionGuiTest::TearDown();
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        screen_.reset();
    }

    // The real pointer, as the user moves and clicks it.
    static void pointer(const std::vector<std::string>& args) {
        auto r = platform::run_process("xdotool", args, {.timeout = std::chrono::seconds(10)});
        EXPECT_TRUE(r.ok()) << r.error << r.err;
    }
    int num(const std::string& cmd, const std::string& w) { return std::stoi(interp->text("winfo", cmd, w)); }
    // The row at a point of the tree (its own coordinates).
    std::string row_at(const ui::FileSystemTree& t, int x, int y) {
        return interp->text(t.tree.path(), "identify", "item", x, y);
    }

    std::unique_ptr<OnManagedScreen> screen_;
};

TEST_P(TreeOnScreen, AFolderMadeAboveTheViewMovesNoRowUnderThePointer) {
    // A shared temporary folder, as /tmp is: other programs' folders around the user's own.
    const fs::path shared = root / "tmp";
    for (int i = 0; i < 40; ++i) fs::create_directories(shared / ("out_pz" + std::to_string(10 + i)));
    fs::create_directories(shared / "phone");
    for (int i = 0; i < 40; ++i) fs::create_directories(shared / ("tmp_" + std::to_string(10 + i)));
    make_selection_app();
    if (IsSkipped()) return;
    app->show_frame("Step1SelectInputs");
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    auto& t = *inputs_page().tree;
    bool inside = false;  // as the window has handled the pointer's crossings
    t.tree.bind("<Enter>", [&](const ui::Event&) { inside = true; });
    t.tree.bind("<Leave>", [&](const ui::Event&) { inside = false; });
    const std::string tmp = open_path(t, {"tmp"});
    const std::string phone = row(t, tmp, "phone");
    ASSERT_FALSE(phone.empty());

    // "phone" in the middle of the view, with many rows above the view.
    t.tree.see(phone);
    interp->update();
    auto box = [&](const std::string& item) { return interp->call({t.tree.path(), "bbox", item}).value.elements(); };
    ASSERT_EQ(box(phone).size(), 4u);
    const int row_h = static_cast<int>(box(phone)[3].as_int().value_or(1));
    const int middle = (num("height", t.tree.path()) / 2 - static_cast<int>(box(phone)[1].as_int().value_or(0))) / row_h;
    interp->call({t.tree.path(), "yview", "scroll", -middle, "units"});
    interp->update();
    ASSERT_EQ(box(phone).size(), 4u);
    const int x = 60, y = static_cast<int>(box(phone)[1].as_int().value_or(0)) + row_h / 2;
    const std::string first_row = row_at(t, x, 2);
    ASSERT_GT(interp->call({t.tree.path(), "yview"}).value.elements().at(0).as_double().value_or(0), 0.0)
        << "rows above the view";
    ASSERT_EQ(row_at(t, x, y), phone);

    // The pointer is elsewhere when another program makes a folder above the view; then it comes
    // back to the tree, right onto "phone".
    pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
    ASSERT_TRUE(pump_until([&] { return !inside; }));
    fs::create_directories(shared / "out_pa");
    pointer({"mousemove", std::to_string(num("rootx", t.tree.path()) + x), std::to_string(num("rooty", t.tree.path()) + y)});
    ASSERT_TRUE(pump_until([&] { return !row(t, tmp, "out_pa").empty(); })) << "the tree read its folders again";
    interp->update();
    EXPECT_EQ(row_at(t, x, y), phone) << "the row under the pointer is still \"phone\", not "
                                      << t.tree.text(row_at(t, x, y));
    EXPECT_EQ(row_at(t, x, 2), first_row) << "the first row in view stays first";

    // The click meant for "phone" picks "phone".
    pointer({"click", "1"});
    ASSERT_TRUE(pump_until([&] { return t.tree.selection() == std::vector<std::string>{phone}; }))
        << (t.tree.selection().empty() ? "nothing" : t.tree.text(t.tree.selection().front()));
    inputs_page().btn_add.invoke();
    EXPECT_EQ(app->input_folders, std::vector<std::string>{(shared / "phone").string()});
    screenshot("tree_refreshed_then_clicked");

    // A folder gone from view above, the selection stays and the row under the pointer too.
    fs::remove(shared / "out_pz10");
    pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
    ASSERT_TRUE(pump_until([&] { return !inside; }));
    pointer({"mousemove", std::to_string(num("rootx", t.tree.path()) + x), std::to_string(num("rooty", t.tree.path()) + y)});
    ASSERT_TRUE(pump_until([&] { return row(t, tmp, "out_pz10").empty(); }));
    interp->update();
    EXPECT_EQ(row_at(t, x, y), phone);
    EXPECT_EQ(t.tree.selection(), std::vector<std::string>{phone});
}

// Where the view stands when the pointer comes back, and what changed on disk meanwhile.
enum class View { Top, Middle, End, AllRows };
struct PointerCase {
    std::string name;
    View view;
    std::vector<std::string> folders;  // the opened folder's sub-folders at first
    std::string under_pointer;
    std::vector<std::string> removed, made;
};

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("f" + std::to_string(i));
    return out;
}
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> MANY = plus(numbered(10, 49), {"usr", "var", "www", "wwx"});
const std::vector<std::string> FEW = {"b1", "b2", "b3", "b4"};

const PointerCase POINTER_CASES[] = {
    // The tree cannot scroll past its last row: what went below would pull every row down.
    {"end_one_gone_below", View::End, MANY, "var", {"www"}, {}},
    {"end_two_gone_below", View::End, MANY, "var", {"www", "wwx"}, {}},
    {"end_one_made_below", View::End, MANY, "var", {}, {"vvv"}},
    {"end_one_gone_above", View::End, MANY, "var", {"f45"}, {}},
    {"end_one_made_above", View::End, MANY, "var", {}, {"f455"}},
    {"end_gone_above_and_below", View::End, MANY, "var", {"f45", "www"}, {"f465"}},
    // Nor above its first row.
    {"top_one_gone_above", View::Top, MANY, "f13", {"f11"}, {}},
    {"top_one_made_above", View::Top, MANY, "f13", {}, {"f115"}},
    {"top_gone_below", View::Top, MANY, "f13", {"f14", "f20"}, {}},
    // Between the first row in view and the pointer's row.
    {"middle_made_in_view_above", View::Middle, MANY, "f30", {}, {"f275"}},
    {"middle_gone_in_view_above_and_below", View::Middle, MANY, "f30", {"f28", "f33"}, {}},
    // Every row in view, room to spare below the last.
    {"all_rows_made_above", View::AllRows, FEW, "b3", {}, {"b15"}},
    {"all_rows_gone_above", View::AllRows, FEW, "b3", {"b1"}, {}},
    {"all_rows_made_above_gone_below", View::AllRows, FEW, "b3", {"b4"}, {"b0", "b25"}},
};

TEST_P(TreeOnScreen, TheRowUnderThePointerKeepsItsPathWhereverTheViewStands) {
    // Each case in a folder of its own; only the case's folder is open while it runs.
    for (const auto& c : POINTER_CASES)
        for (const auto& f : c.folders) fs::create_directories(root / "cases" / c.name / f);
    make_selection_app();
    if (IsSkipped()) return;
    app->show_frame("Step1SelectInputs");
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    auto& t = *inputs_page().tree;

    // What the window has handled of the pointer, after the tree's own handlers.
    bool inside = false;
    int releases = 0;
    t.tree.bind("<Enter>", [&](const ui::Event&) { inside = true; });
    t.tree.bind("<Leave>", [&](const ui::Event&) { inside = false; });
    t.tree.bind("<ButtonRelease-1>", [&](const ui::Event&) { ++releases; });
    auto box = [&](const std::string& item) { return interp->call({t.tree.path(), "bbox", item}).value.elements(); };
    auto at = [](const std::vector<tk::Obj>& b, int i) { return static_cast<int>(b.at(i).as_int().value_or(0)); };
    auto path_at = [&](int x, int y) {
        const std::string item = row_at(t, x, y);
        return item.empty() ? std::string("(no row)") : t.path_value(item);
    };
    const std::string page_layout_probe = inputs_page().btn_add.path();

    for (const auto& c : POINTER_CASES) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "cases" / c.name;
        // The pointer away from the tree, its leaving handled.
        pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
        ASSERT_TRUE(pump_until([&] { return !inside; }));
        for (const auto& r : t.tree.children("")) t.tree.set_open(r, false);
        const std::string opened = open_path(t, {"cases", c.name});
        ASSERT_FALSE(opened.empty());
        const std::string target = row(t, opened, c.under_pointer);
        ASSERT_FALSE(target.empty());
        switch (c.view) {
            case View::Top: interp->call({t.tree.path(), "yview", "moveto", 0}); break;
            case View::End: interp->call({t.tree.path(), "yview", "moveto", 1}); break;
            case View::AllRows: break;
            case View::Middle: {
                t.tree.see(target);
                interp->update();
                const int row_h = at(box(target), 3);
                const int middle = (t.tree.height() / 2 - at(box(target), 1)) / row_h;
                interp->call({t.tree.path(), "yview", "scroll", -middle, "units"});
                break;
            }
        }
        interp->update();
        const auto view = interp->call({t.tree.path(), "yview"}).value.elements();
        const double top = view.at(0).as_double().value_or(-1), bottom = view.at(1).as_double().value_or(-1);
        switch (c.view) {
            case View::Top: ASSERT_TRUE(top == 0 && bottom < 1) << top << " " << bottom; break;
            case View::End: ASSERT_TRUE(top > 0 && bottom == 1) << top << " " << bottom; break;
            case View::Middle: ASSERT_TRUE(top > 0 && bottom < 1) << top << " " << bottom; break;
            case View::AllRows: ASSERT_TRUE(top == 0 && bottom == 1) << top << " " << bottom; break;
        }
        ASSERT_EQ(box(target).size(), 4u) << "the row is in view";
        const int x = 60, y = at(box(target), 1) + at(box(target), 3) / 2;
        const std::string path = (folder / c.under_pointer).string();
        ASSERT_EQ(path_at(x, y), path);
        const int tree_h = t.tree.height(), button_y = num("rooty", page_layout_probe);

        // Another program changes the folder while the pointer is elsewhere; the user comes back
        // onto the same row and clicks at once, before the window has drawn anything new.
        for (const auto& f : c.removed) fs::remove(folder / f);
        for (const auto& f : c.made) fs::create_directories(folder / f);
        t.tree.selection_set({});
        const int before = releases;
        pointer({"mousemove", std::to_string(num("rootx", t.tree.path()) + x),
                 std::to_string(num("rooty", t.tree.path()) + y), "click", "1"});
        ASSERT_TRUE(pump_until([&] { return releases > before; }));
        ASSERT_TRUE(inside);
        interp->update();

        for (const auto& f : c.made) EXPECT_FALSE(row(t, opened, f).empty()) << f << " is shown";
        for (const auto& f : c.removed) EXPECT_TRUE(row(t, opened, f).empty()) << f << " is gone";
        EXPECT_EQ(path_at(x, y), path) << "the row under the pointer keeps its path";
        std::vector<std::string> picked;
        for (const auto& item : t.tree.selection()) picked.push_back(t.path_value(item));
        EXPECT_EQ(picked, std::vector<std::string>{path}) << "the click takes the row the user saw";
        EXPECT_EQ(t.tree.height(), tree_h) << "the page keeps its layout";
        EXPECT_EQ(num("rooty", page_layout_probe), button_y) << "the page keeps its layout";
        if (c.name == "end_one_gone_below") screenshot("tree_end_row_gone_below_pointer");
    }
}

TEST_P(TreeOnScreen, AClickMadeBeforeTheRefreshOnARowThatWentTakesNoRow) {
    const fs::path folder = root / "sys";
    for (const auto& f : plus(numbered(10, 49), {"usr", "var", "www"})) fs::create_directories(folder / f);
    make_selection_app();
    if (IsSkipped()) return;
    app->show_frame("Step1SelectInputs");
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    auto& t = *inputs_page().tree;
    int releases = 0;
    t.tree.bind("<ButtonRelease-1>", [&](const ui::Event&) { ++releases; });
    const std::string sys = open_path(t, {"sys"});
    interp->call({t.tree.path(), "yview", "moveto", 1});
    interp->update();
    const auto box = interp->call({t.tree.path(), "bbox", row(t, sys, "var")}).value.elements();
    ASSERT_EQ(box.size(), 4u);
    const int x = 60, y = static_cast<int>(box[1].as_int().value_or(0) + box[3].as_int().value_or(0) / 2);
    const int screen_x = num("rootx", t.tree.path()) + x, screen_y = num("rooty", t.tree.path()) + y;

    // "var" goes while the pointer is elsewhere; the click comes with the pointer's return, on
    // what the user saw: a row that is no more.
    pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
    fs::remove(folder / "var");
    t.tree.selection_set({});
    pointer({"mousemove", std::to_string(screen_x), std::to_string(screen_y), "click", "1"});
    ASSERT_TRUE(pump_until([&] { return releases == 1; }));
    interp->update();
    EXPECT_TRUE(row(t, sys, "var").empty());
    EXPECT_TRUE(t.tree.selection().empty()) << t.tree.text(t.tree.selection().front()) << " was taken";
    screenshot("tree_click_on_gone_row_ignored");

    // A click on what the window shows now takes that row.
    const std::string now = row_at(t, x, y);
    ASSERT_FALSE(now.empty());
    pointer({"click", "1"});
    ASSERT_TRUE(pump_until([&] { return releases == 2; }));
    EXPECT_EQ(t.tree.selection(), std::vector<std::string>{now});
}

// The room held below the rows for the pointer's row, after folders below it went, stays only
// while the user leaves the view alone: a turn of the wheel, or the pointer leaving the tree, and
// the folders that belong at the bottom fill it.
TEST_P(TreeOnScreen, TheRoomHeldForThePointersRowGoesWhenTheViewMovesOrThePointerLeaves) {
    const fs::path folder = root / "sys";
    for (const auto& f : plus(numbered(10, 49), {"usr", "var", "www", "wwx"})) fs::create_directories(folder / f);
    make_selection_app();
    if (IsSkipped()) return;
    app->show_frame("Step1SelectInputs");
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    auto& t = *inputs_page().tree;
    bool inside = false;
    int wheel_turns = 0;
    t.tree.bind("<Enter>", [&](const ui::Event&) { inside = true; });
    t.tree.bind("<Leave>", [&](const ui::Event&) { inside = false; });
    t.tree.bind("<Button-4>", [&](const ui::Event&) { ++wheel_turns; });
    const std::string sys = open_path(t, {"sys"});
    auto box = [&](const std::string& item) { return interp->call({t.tree.path(), "bbox", item}).value.elements(); };
    auto at = [](const std::vector<tk::Obj>& b, int i) { return static_cast<int>(b.at(i).as_int().value_or(0)); };
    const int x = 60;
    // The tree's last line: as far below the rows' area's top as the tree's height allows.
    auto last_line_y = [&](int border, int row_h) {
        const int lines = (t.tree.height() - 2 * border) / row_h;
        return border + (lines - 1) * row_h + row_h / 2;
    };
    // The row drawn across the line at `y`: Tk names a row at any point of the rows' area, even
    // one that room below the rows keeps from being drawn.
    auto drawn_at = [&](int y) {
        const std::string r = row_at(t, x, y);
        const auto b = r.empty() ? std::vector<tk::Obj>{} : box(r);
        return b.size() == 4 && at(b, 1) <= y && y < at(b, 1) + at(b, 3) ? r : std::string();
    };
    auto away = [&] {
        pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
        ASSERT_TRUE(pump_until([&] { return !inside; }));
    };
    // The view at its end, the pointer on "var"; "www" and "wwx" below it go while the pointer
    // is elsewhere; the pointer comes back onto "var": two lines of room stand below the rows.
    auto make_room = [&](int& border, int& row_h, int& y) {
        for (const char* f : {"www", "wwx"}) fs::create_directories(folder / f);
        away();
        t.refresh_open_rows();
        interp->call({t.tree.path(), "yview", "moveto", 1});
        interp->update();
        const std::string var = row(t, sys, "var");
        ASSERT_EQ(box(var).size(), 4u);
        row_h = at(box(var), 3);
        // The first line's top: the border above the rows.
        border = t.tree.height();
        for (const auto& r : t.tree.children(sys))
            if (box(r).size() == 4) border = std::min(border, at(box(r), 1));
        y = at(box(var), 1) + row_h / 2;
        ASSERT_FALSE(drawn_at(last_line_y(border, row_h)).empty()) << "no room before";
        for (const char* f : {"www", "wwx"}) fs::remove(folder / f);
        pointer({"mousemove", std::to_string(num("rootx", t.tree.path()) + x), std::to_string(num("rooty", t.tree.path()) + y)});
        ASSERT_TRUE(pump_until([&] { return row(t, sys, "www").empty() && inside; }));
        interp->update();
        ASSERT_EQ(row_at(t, x, y), var) << "the row under the pointer stays";
        ASSERT_TRUE(drawn_at(last_line_y(border, row_h)).empty()) << "room below the rows";
    };

    int border = 0, row_h = 1, y = 0;
    make_room(border, row_h, y);
    if (HasFatalFailure()) return;
    screenshot("tree_room_below_pointer");
    // One notch of the wheel up, the pointer resting in the tree.
    pointer({"click", "4"});
    ASSERT_TRUE(pump_until([&] { return wheel_turns == 1; }));
    interp->update();
    const std::string bottom = drawn_at(last_line_y(border, row_h));
    EXPECT_FALSE(bottom.empty()) << "the folders below fill the room";
    EXPECT_LT(t.path_value(drawn_at(last_line_y(border, row_h) - row_h)), t.path_value(bottom))
        << "rows in their order down to the last line";
    screenshot("tree_wheel_up_after_room");

    // The pointer leaving the tree takes the room away too.
    make_room(border, row_h, y);
    if (HasFatalFailure()) return;
    away();
    interp->update();
    EXPECT_FALSE(drawn_at(last_line_y(border, row_h)).empty()) << "the folders below fill the room";
    EXPECT_EQ(t.path_value(drawn_at(last_line_y(border, row_h))), (folder / "var").string())
        << "the last folder on the last line";
}

// A folder opened by the keyboard on the tree's last line scrolls its folders into view, itself
// staying in view.
TEST_P(TreeOnScreen, AFolderOpenedByKeyAtTheBottomEdgeShowsItsFolders) {
    const fs::path folder = root / "many";
    for (const auto& f : numbered(10, 79)) fs::create_directories(folder / f);
    for (const char* f : {"a1", "a2", "a3"}) fs::create_directories(folder / "f60" / f);
    make_selection_app();
    if (IsSkipped()) return;
    app->show_frame("Step1SelectInputs");
    wait_until_placed(*interp, ".", [this](int ms) { pump(ms); });
    auto& t = *inputs_page().tree;
    pointer({"mousemove", std::to_string(num("rootx", ".") + 5), std::to_string(num("rooty", ".") + 5)});
    const std::string many = open_path(t, {"many"});
    const std::string f60 = row(t, many, "f60");
    ASSERT_FALSE(f60.empty());
    auto box = [&](const std::string& item) { return interp->call({t.tree.path(), "bbox", item}).value.elements(); };
    // "f60" on the last line of the view.
    interp->call({t.tree.path(), "yview", "moveto", 0});
    t.tree.see(f60);
    interp->update();
    ASSERT_EQ(box(f60).size(), 4u);
    ASSERT_TRUE(box(interp->text(t.tree.path(), "next", f60)).empty()) << "f60 is the last row in view";

    open_row(t, f60);  // Return with the focus on it
    ASSERT_TRUE(t.tree.is_open(f60));
    const auto folders = t.tree.children(f60);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(box(f60).size(), 4u) << "the opened row stays in view";
    for (const auto& f : folders) EXPECT_EQ(box(f).size(), 4u) << t.tree.text(f) << " in view";
    screenshot("tree_opened_by_key_at_bottom");
}

INSTANTIATE_TEST_SUITE_P(Screens, TreeOnScreen, ::testing::ValuesIn(MANAGED_SCREENS), managed_screen_name);

}  // namespace
