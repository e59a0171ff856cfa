#include "ui/widgets/gallery/gallery.h"

#include "gui_fixture.h"
#include "platform/platform.h"
#include "platform/process.h"

#include <filesystem>

namespace zelvo::ui {
namespace {

class GalleryTest : public test::GuiTest {};

// Where a screenshot of the gallery goes: the build folder (beside bin/).
std::filesystem::path screenshot_path() {
    auto exe = platform::executable_path();
    std::filesystem::path bin = exe ? std::filesystem::path(*exe).parent_path() : std::filesystem::current_path();
    return bin.parent_path() / "gallery_screenshot.png";
}

TEST_F(GalleryTest, DrivenByPointerAndKeysStateReadsBackInCpp) {
    auto g = gallery::build(root, {.row_count = 300});
    in().update();

    // Invoke: a click on Start, one on the disabled button.
    click(g->start.path(), 20, 20);
    click(g->disabled.path(), 5, 5);
    EXPECT_EQ(g->start_clicks, 1);
    EXPECT_EQ(g->status.text(), "Start pressed 1x");

    // Type a date into the entry.
    in().call({"focus", "-force", g->date.entry_path()});
    in().update();
    for (const char* k : {"2", "0", "2", "4", "0", "5", "0", "1"})
        in().call({"event", "generate", g->date.entry_path(), "<KeyPress>", "-keysym", k});
    in().update();
    EXPECT_EQ(g->date.get(), "20240501");

    // Select: the option menu's emoji entry, a radio button by click, the check box by click.
    EXPECT_EQ(g->size_var.get(), "720 (Recommended)");
    in().call({g->size_menu.menu_path(), "invoke", 6});
    EXPECT_EQ(g->size_var.get(), gallery::EMOJI_NAME);
    EXPECT_EQ(g->last_size, gallery::EMOJI_NAME);
    click(g->radios[1].path(), 8, 8);
    EXPECT_EQ(g->keep_var.get(), "/photos/" + gallery::EMOJI_NAME);
    click(g->remember.path(), 8, 8);
    EXPECT_TRUE(g->remember.get());

    // A tree row and a list row, chosen with the pointer.
    in().update();
    auto bbox = in().call({g->tree.path(), "bbox", g->tree_rows[3]}).value.elements();
    ASSERT_EQ(bbox.size(), 4u);
    click(g->tree.path(), static_cast<int>(bbox[0].as_int().value_or(0)) + 20,
          static_cast<int>(bbox[1].as_int().value_or(0)) + 5);
    ASSERT_EQ(g->tree.selection(), std::vector<std::string>{g->tree_rows[3]});
    EXPECT_EQ(g->tree.values(g->tree_rows[3]), std::vector<std::string>{"/" + gallery::EMOJI_NAME});
    auto lb = in().call({g->list.path(), "bbox", 2}).value.elements();
    ASSERT_EQ(lb.size(), 4u);
    click(g->list.path(), static_cast<int>(lb[0].as_int().value_or(0)) + 5,
          static_cast<int>(lb[1].as_int().value_or(0)) + 3);
    ASSERT_EQ(g->list.selection(), std::vector<int>{2});
    EXPECT_EQ(g->list.get(2), "/home/user/" + gallery::EMOJI_NAME);

    // Scroll: the wheel over a row of the list, then a row button far down.
    EXPECT_DOUBLE_EQ(g->rows.view().first, 0.0);
    std::string over = g->row_entries[1].path();
    for (int i = 0; i < 10; ++i) in().call({"event", "generate", over, "<ButtonPress>", "-button", 5});
    in().update();
    EXPECT_GT(g->rows.view().first, 0.0);
    g->rows.scroll_to(1.0);
    in().update();
    Entry last = g->row_entries.back();
    EXPECT_TRUE(last.is_viewable());
    std::string use_mod = in().call({"winfo", "children", in().text("winfo", "parent", last.path())})
                              .value.elements().back().str();
    click(use_mod, 5, 5);
    EXPECT_EQ(last.get(), "20240101");
    EXPECT_FALSE(g->row_entries.front().is_viewable());  // scrolled out of view

    // The text box stays read-only and ends with the last line.
    EXPECT_TRUE(g->log.read_only());
    EXPECT_NE(g->log.get().find(gallery::SCRIPT_NAME), std::string::npos);

    // The progress bars: determinate value, indeterminate one running.
    EXPECT_NEAR(g->progress.get(), 0.6, 1e-9);
    g->progress.set(0.85);
    EXPECT_NEAR(g->progress.get(), 0.85, 1e-9);

    // Back to the top for the picture, and let the screen settle.
    g->rows.scroll_to(0.0);
    pump_until([] { return false; }, 300);
    auto import = platform::find_executable("import");
    if (!import) GTEST_SKIP() << "ImageMagick import not found: no screenshot";
    auto shot = screenshot_path();
    auto r = platform::run_process(*import, {"-window", "root", shot.string()}, {.timeout = std::chrono::seconds(30)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace zelvo::ui
