// The folder tree under a real window manager, driven by the real pointer: a refresh when the
// pointer comes back to the tree leaves the view where it was.
#include "ui/selection/file_system_tree.h"

#include <gtest/gtest.h>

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
    pump(100);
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
    pump(100);
    pointer({"mousemove", std::to_string(num("rootx", t.tree.path()) + x), std::to_string(num("rooty", t.tree.path()) + y)});
    ASSERT_TRUE(pump_until([&] { return row(t, tmp, "out_pz10").empty(); }));
    interp->update();
    EXPECT_EQ(row_at(t, x, y), phone);
    EXPECT_EQ(t.tree.selection(), std::vector<std::string>{phone});
}

INSTANTIATE_TEST_SUITE_P(Screens, TreeOnScreen, ::testing::ValuesIn(MANAGED_SCREENS), managed_screen_name);

}  // namespace
