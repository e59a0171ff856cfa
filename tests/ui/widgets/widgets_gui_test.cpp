/*
 * Drives live Tk widgets through their C++ wrappers and compares what the wrappers report with
 * what Tk itself answers. The fixture supplies the main window as root and the interpreter as
 * in(); a test builds widgets under root, acts on them by wrapper calls, clicks or generated
 * events, and then reads both sides. Sizes, drawing and deferred work become real only when the
 * event loop runs, so in().update() comes between an action and the check that depends on it. The
 * progress bar is judged from a screenshot, and that test is skipped where none can be taken.
 */
#include "gui_fixture.h"

#include "base/image_library.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/temp_dir.h"

#include <vips/vips8>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace zelvo::ui {
namespace {

using test::GuiTest;
using tk::Obj;

// If Tcl ever evaluated this name as a script, the bracketed part would run and create a file
// called x.
const std::string SCRIPT = "[exec touch x].jpg";
// Both emoji take four bytes in UTF-8 and lie above U+FFFF, the range where conversion to and from
// Tcl strings is most easily lost. The spaces would also split the name if it were read as a Tcl
// list.
const std::string EMOJI = "Trip \xF0\x9F\x8C\xB4 2021/IMG_0001 \xF0\x9F\x98\x80.HEIC";

class Widgets : public GuiTest {};

TEST_F(Widgets, FileNamesThatLookLikeScriptsStayText) {
    test::TempDir dir;
    auto cwd = std::filesystem::current_path();
    // A relative name given to touch lands in the current directory, so the test moves into an
    // empty one where the file x would be noticed.
    std::filesystem::current_path(dir.path());
    Label label(root, {.text = SCRIPT});
    Button button(root, {.text = SCRIPT});
    TreeView tree(root, {.columns = {"path"}});
    std::string row = tree.insert("", SCRIPT, {SCRIPT});
    ListBox list(root, {});
    list.append(SCRIPT);
    Entry entry(root, {.placeholder_text = SCRIPT});
    entry.set(SCRIPT);
    OptionMenu menu(root, {.values = {SCRIPT}});
    RadioButton radio(root, {.text = SCRIPT, .value = SCRIPT});
    TextBox box(root, {});
    box.append(SCRIPT);
    root.set_title(SCRIPT);
    for (Widget* w : std::initializer_list<Widget*>{&label, &button, &tree, &list, &entry, &menu, &radio, &box})
        w->pack();
    // Choosing and invoking send the name through the variable and command paths too, not just
    // through the widget options.
    menu.choose(0);
    radio.invoke();
    // Layout and drawing happen here, while the current directory is still the temporary one; a
    // script run late would be caught as well.
    in().update();
    std::filesystem::current_path(cwd);

    // The one sign that some path evaluated the name. The checks below then show that it was not
    // escaped or altered to avoid that.
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    // Tk holds the name as text, and gives it back unchanged.
    EXPECT_EQ(in().text(label.path(), "cget", "-text"), SCRIPT);
    EXPECT_EQ(in().text(button.path(), "cget", "-text"), SCRIPT);
    EXPECT_EQ(in().text(tree.path(), "item", row, "-text"), SCRIPT);
    EXPECT_EQ(in().text(list.path(), "get", 0), SCRIPT);
    EXPECT_EQ(entry.get(), SCRIPT);
    EXPECT_EQ(menu.get(), SCRIPT);
    EXPECT_TRUE(radio.selected());
    EXPECT_EQ(box.get(), SCRIPT);
    EXPECT_EQ(root.title(), SCRIPT);
}

TEST_F(Widgets, EmojiNamesComeBackByteForByte) {
    Label label(root, {.text = EMOJI});
    EXPECT_EQ(label.text(), EMOJI);
    Button button(root, {.text = EMOJI});
    EXPECT_EQ(button.text(), EMOJI);

    // Typed into an entry (inserted by Tk itself) and read back from C++.
    Entry entry(root, {});
    // This goes round Entry::set, so the text is in Tk's own form and get() has to convert it
    // back.
    in().call({entry.entry_path(), "insert", "end", EMOJI});
    EXPECT_EQ(entry.get(), EMOJI);

    StringVar var("", &in());
    std::string chosen;
    OptionMenu menu(root, {.values = {"a", EMOJI}, .variable = var,
                           .command = [&](const std::string& v) { chosen = v; }});
    // Indexes start at 0, so this picks the emoji name. Both the command and the variable must
    // receive the same bytes.
    menu.choose(1);
    EXPECT_EQ(chosen, EMOJI);
    EXPECT_EQ(var.get(), EMOJI);

    StringVar group("", &in());
    RadioButton r1(root, {.text = "one", .variable = group, .value = "/a/one"});
    RadioButton r2(root, {.text = EMOJI, .variable = group, .value = "/a/" + EMOJI});
    // The value written to the group differs from the label shown, so the two must not be mixed
    // up.
    r2.invoke();
    EXPECT_EQ(group.get(), "/a/" + EMOJI);
    EXPECT_TRUE(r2.selected());
    EXPECT_FALSE(r1.selected());

    TreeView tree(root, {});
    // A row has a text of its own beside its column values; the two are read back separately
    // below.
    std::string row = tree.insert("", EMOJI, {"/media/" + EMOJI});
    tree.selection_set({row});
    auto sel = tree.selection();
    // An ASSERT, because sel[0] is read next and would be out of range on an empty selection.
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(tree.text(sel[0]), EMOJI);
    EXPECT_EQ(tree.values(sel[0]), std::vector<std::string>{"/media/" + EMOJI});

    ListBox list(root, {});
    list.append("/media/" + EMOJI);
    list.selection_set(0);
    ASSERT_EQ(list.selection(), std::vector<int>{0});
    EXPECT_EQ(list.get(list.selection()[0]), "/media/" + EMOJI);

    TextBox box(root, {});
    box.append(EMOJI);
    EXPECT_EQ(box.get(), EMOJI);
}

TEST_F(Widgets, NamesThatAreNotUtf8StayExactInCpp) {
    // The bytes FF and FE occur nowhere in valid UTF-8, so Tk cannot hold this name as it is.
    const std::string odd = "/media/bad\xFF\xFEname.jpg";
    TreeView tree(root, {});
    std::string row = tree.insert("", odd, {odd});
    // A path has to open the same file again, so values() and get() return the original bytes even
    // though the displayed copy has lost them.
    EXPECT_EQ(tree.values(row)[0], odd);
    ListBox list(root, {});
    list.append(odd);
    EXPECT_EQ(list.get(0), odd);
    // What is shown is readable: the broken bytes as U+FFFD.
    EXPECT_EQ(in().text(list.path(), "get", 0), "/media/bad\xEF\xBF\xBD\xEF\xBF\xBDname.jpg");
}

TEST_F(Widgets, ButtonsClickStateAndText) {
    int clicks = 0;
    Button b(root, {.text = "Go", .command = [&] { ++clicks; }});
    b.pack();
    // The count runs 1 after the click, 2 after invoke, stays 2 while disabled, then 12 and 22
    // once the command adds 10.
    click(b.path());
    EXPECT_EQ(clicks, 1);
    b.invoke();
    EXPECT_EQ(clicks, 2);
    b.set_state(State::Disabled);
    EXPECT_EQ(b.state(), State::Disabled);
    // A disabled button must ignore both the mouse and a call from code.
    click(b.path());
    b.invoke();
    EXPECT_EQ(clicks, 2);
    b.set_state(State::Normal);
    b.set_text("Scanning...");
    EXPECT_EQ(b.text(), "Scanning...");
    // The new command replaces the old one: 2 + 10 = 12, where keeping both would give 13.
    b.set_command([&] { clicks += 10; });
    b.invoke();
    EXPECT_EQ(clicks, 12);
    // Keyboard: focus and space.
    in().call({"focus", "-force", b.path()});
    in().update();
    in().call({"event", "generate", b.path(), "<KeyPress-space>"});
    in().call({"event", "generate", b.path(), "<KeyRelease-space>"});
    in().update();
    EXPECT_EQ(clicks, 22);
}

TEST_F(Widgets, ButtonSizesFollowTheWidgetScaling) {
    Button normal(root, {.text = "a", .width = 200, .height = 50});
    // The scaling is taken when a button is made: the first keeps 200 by 50 although it is packed
    // after the change, the second gets 200 * 1.5 = 300 by 50 * 1.5 = 75.
    set_widget_scaling(1.5);
    Button scaled(root, {.text = "a", .width = 200, .height = 50});
    normal.pack();
    scaled.pack();
    in().update();
    EXPECT_EQ(normal.req_width(), 200);
    EXPECT_EQ(normal.req_height(), 50);
    EXPECT_EQ(scaled.req_width(), 300);
    EXPECT_EQ(scaled.req_height(), 75);
    // Text longer than the width makes the button wider.
    set_widget_scaling(1.0);
    // Sixty wide letters cannot fit in 50 pixels, so the given width acts as a minimum and not as
    // a limit.
    Button longer(root, {.text = std::string(60, 'W'), .width = 50});
    longer.pack();
    in().update();
    EXPECT_GT(longer.req_width(), 50);
}

TEST_F(Widgets, WindowGeometryFollowsTheWindowScaling) {
    set_window_scaling(1.25);
    Toplevel win(root, {.title = "scaled", .width = 400, .height = 300});
    // Until the window has been laid out Tk reports a size of 1, so the loop must run first. Then
    // 400 * 1.25 = 500 and 300 * 1.25 = 375.
    in().update();
    EXPECT_EQ(win.width(), 500);
    EXPECT_EQ(win.height(), 375);
}

TEST_F(Widgets, PopupsAreDirectTopLevelChildrenButNotMessageBoxesMenusOrTips) {
    EXPECT_TRUE(root.popup_windows().empty());
    // A tooltip-like window belongs to its widget, not to the main window.
    Button b(root, {.text = "hover"});
    // The path puts this window below the button, so it is a toplevel without being a direct child
    // of the main window.
    in().call({"toplevel", b.path() + ".tip"});
    OptionMenu menu(root, {.values = {"a", "b"}});
    menu.pack();
    // An open menu is a window of its own in Tk, yet it must not count as a popup.
    in().call({"tk_popup", menu.menu_path(), 10, 10});
    in().update();
    EXPECT_TRUE(root.popup_windows().empty());
    // The menu is closed before the dialog part begins, so it cannot affect the windows listed
    // there.
    in().call({"event", "generate", menu.menu_path(), "<Escape>"});
    in().call({menu.menu_path(), "unpost"});

    Toplevel dialog(root, {.title = "dialog"});
    in().update();
    EXPECT_EQ(root.popup_windows(), std::vector<std::string>{dialog.path()});
    dialog.withdraw();  // hidden windows count too
    EXPECT_TRUE(tk::has_popup_window(in()));

    // While a real message box is up, the list is the same.
    std::vector<std::string> during;
    bool box_seen = false;
    // show_info does not return until the box is answered, so the look at the windows has to come
    // from a timer that fires while it waits. Setting the variable is what a press on OK does;
    // without it the test would hang.
    in().after(200, [&] {
        box_seen = in().window_exists(".__tk__messagebox");
        during = root.popup_windows();
        in().set_var("::tk::Priv(button)", Obj("ok"));
    });
    tk::show_info("Zelvorant", "A message");
    // Without this the list could have been taken with no box on screen, and the next check would
    // prove nothing.
    EXPECT_TRUE(box_seen);
    EXPECT_EQ(during, std::vector<std::string>{dialog.path()});
    dialog.destroy();
    in().update();
    EXPECT_TRUE(root.popup_windows().empty());
}

TEST_F(Widgets, OptionMenuDoesNotWriteItsVariableUntilChosen) {
    StringVar var("not in the list", &in());
    int writes = 0;
    // The trace counts writes, so even writing back the same value would show up.
    var.trace_write([&] { ++writes; });
    std::string got;
    OptionMenu menu(root, {.values = {"480", "720 (Recommended)"}, .variable = var,
                           .command = [&](const std::string& v) { got = v; }});
    in().update();
    // Building the menu must not replace a value missing from the list with the first choice; a
    // stored setting would be changed just by showing it.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(var.get(), "not in the list");
    EXPECT_EQ(in().text(menu.path(), "cget", "-text"), "not in the list");  // it shows the variable
    // Invoking the entry through Tk takes the path of a user's choice, unlike choose(). It must
    // write the variable once and run the command.
    in().call({menu.menu_path(), "invoke", 1});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(got, "720 (Recommended)");
    menu.set("480");
    EXPECT_EQ(got, "720 (Recommended)");  // set() runs no command
    EXPECT_EQ(menu.get(), "480");
    menu.set_values({"x"});
    EXPECT_EQ(menu.values(), std::vector<std::string>{"x"});
    menu.set_state(State::Disabled);
    // A failed call or an answer that is no boolean becomes false, so it fails the check instead
    // of passing unnoticed.
    EXPECT_TRUE(in().call({menu.path(), "instate", "disabled"}).value.as_bool().value_or(false));
    // Without a variable of the caller's it shows the first value.
    OptionMenu own(root, {.values = {"Mixed (+mp4)", ".mov"}});
    EXPECT_EQ(own.get(), "Mixed (+mp4)");
}

TEST_F(Widgets, OptionMenuOpensOnTheCurrentValue) {
    StringVar var("1080", &in());
    OptionMenu menu(root, {.values = {"480", "720", "1080", "1440"}, .variable = var});
    menu.pack();
    in().update();
    menu.focus_force();
    in().update();
    // Opened from the keyboard, as the mouse opens it too.
    in().call({"event", "generate", menu.path(), "<KeyPress-space>"});
    // The window system maps the menu in its own time, so the test waits for it to be on screen
    // before asking which entry is active.
    ASSERT_TRUE(pump_until([&] { return in().text("winfo", "ismapped", menu.menu_path()) == "1"; }));
    in().update();
    // Counted from 0, "1080" is entry 2 of the list.
    EXPECT_EQ(in().text(menu.menu_path(), "index", "active"), "2");
    in().call({"event", "generate", menu.menu_path(), "<KeyPress-Escape>"});
    in().call({menu.menu_path(), "unpost"});
    // A grab left on the menu would keep directing the mouse there instead of to other windows.
    in().call({"grab", "release", menu.menu_path()});
    in().update();
}

TEST_F(Widgets, RadioButtonsShareAVariableAndCheckBoxesToggle) {
    StringVar keep("/a", &in());
    RadioButton a(root, {.text = "a", .variable = keep, .value = "/a"});
    RadioButton b(root, {.text = "b", .variable = keep, .value = "/b"});
    RadioButton skip(root, {.text = "Skip all", .variable = keep, .value = "SKIP_ALL"});
    for (auto* r : {&a, &b, &skip}) r->pack({.anchor = "w"});
    // The variable already holds "/a", so the first button shows as selected without having been
    // clicked.
    EXPECT_TRUE(a.selected());
    click(skip.path());
    EXPECT_EQ(keep.get(), "SKIP_ALL");
    EXPECT_FALSE(a.selected());
    // Selecting from code writes the shared variable just as a click does, which also deselects
    // the others.
    b.select();
    EXPECT_EQ(keep.get(), "/b");

    int ticks = 0;
    CheckBox box(root, {.text = "Don't ask me again", .command = [&] { ++ticks; }});
    box.pack();
    click(box.path());
    EXPECT_TRUE(box.get());
    EXPECT_EQ(ticks, 1);
    // toggle() acts like the user and runs the command, while select() below changes only the
    // value, so the count stays at 2.
    box.toggle();
    EXPECT_FALSE(box.get());
    EXPECT_EQ(ticks, 2);
    box.select();
    EXPECT_TRUE(box.variable().get());
    EXPECT_EQ(ticks, 2);
}

TEST_F(Widgets, EntriesTypingAndPlaceholder) {
    StringVar folder("", &in());
    Entry e(root, {.width = 85, .height = 25, .placeholder_text = "YYYYMMDD", .textvariable = folder});
    e.pack();
    in().update();
    // The placeholder is only shown; neither the entry nor its variable may return it as if it had
    // been typed.
    EXPECT_EQ(e.get(), "");
    EXPECT_EQ(folder.get(), "");
    in().call({"focus", "-force", e.entry_path()});
    in().update();
    // Keys are sent one at a time as key names, so they pass through the entry's bindings as real
    // typing does.
    for (const char* key : {"2", "0", "2", "3"}) in().call({"event", "generate", e.entry_path(), "<KeyPress>", "-keysym", key});
    in().update();
    EXPECT_EQ(e.get(), "2023");
    EXPECT_EQ(folder.get(), "2023");
    // Ctrl+A selects all, and what is typed next replaces it.
    in().call({e.entry_path(), "icursor", 2});
    in().call({"event", "generate", e.entry_path(), "<Control-a>"});
    in().update();
    EXPECT_EQ(in().text(e.entry_path(), "selection", "present"), "1");
    EXPECT_EQ(in().text(e.entry_path(), "index", "sel.first"), "0");
    // The end of a selection is the index after its last character, so four characters give 4.
    EXPECT_EQ(in().text(e.entry_path(), "index", "sel.last"), "4");
    in().call({"event", "generate", e.entry_path(), "<KeyPress>", "-keysym", "7"});
    in().update();
    EXPECT_EQ(e.get(), "7");
    // Spaces are content and are kept as they are, not trimmed to an empty entry.
    e.set("   ");
    EXPECT_EQ(folder.get(), "   ");
    e.clear();
    EXPECT_EQ(e.get(), "");
    e.set_state(State::Disabled);
    // The entry had the focus before it was disabled, so this key tests the state and not a lack
    // of focus.
    in().call({"event", "generate", e.entry_path(), "<KeyPress>", "-keysym", "5"});
    in().update();
    EXPECT_EQ(e.get(), "");
}

TEST_F(Widgets, TextBoxReadOnlyForTheUserButNotForCode) {
    TextBox box(root, {.font = {"Consolas", 12}, .read_only = true});
    box.pack();
    box.append("line 1\n");
    box.append("line 2\n");
    in().call({"focus", "-force", box.text_path()});
    in().update();
    in().call({"event", "generate", box.text_path(), "<KeyPress>", "-keysym", "a"});
    in().update();
    // The typed letter is missing, although append() worked on the same read-only box.
    EXPECT_EQ(box.get(), "line 1\nline 2\n");
    EXPECT_TRUE(box.read_only());
    // Two lines of 7 characters make 14, and the newline Tk keeps at the end of every text makes
    // 15. get() leaves that last one out.
    EXPECT_EQ(box.count_chars("1.0", "end"), 15);
    // Index "end" is position 15 here, so "end-8c" is 7, the start of the second line; only the
    // first line goes.
    box.erase("1.0", "end-8c");
    EXPECT_EQ(box.get(), "line 2\n");
    box.see("end");
    box.clear();
    EXPECT_EQ(box.get(), "");
}

TEST_F(Widgets, ModalDialogKeepsEventsAndPostsRunningAndItsAnswerOutlivesTheWindow) {
    // The answer is kept beside the window and not inside it, so it can still be read once the
    // window is gone.
    struct Dialog {
        Toplevel win;
        bool result = false;
        std::vector<std::string> seen;
    };
    Dialog d;
    d.win = Toplevel(root, {.title = "Question", .width = 300, .height = 120, .resizable = false});
    d.win.grab();
    // The button is destroyed while its own command is running, so the command and what it
    // captured must stay alive until it returns.
    Button yes(d.win, {.text = "Yes", .command = [&] {
                           d.result = true;
                           d.win.destroy();  // the callback ends its own window
                       }});
    yes.pack();
    // Posting from another thread must get through while the dialog waits. The list has no lock,
    // so the posted function has to run on the GUI thread like the timer.
    std::thread poster([&] { tk::post_to_gui([&] { d.seen.push_back("posted"); }); });
    // The timer fires inside wait() and clicks Yes. Nothing else closes the dialog, so without it
    // wait() would never return.
    in().after(100, [&] {
        d.seen.push_back("timer");
        d.seen.push_back("grab " + in().text("grab", "current"));
        click(yes.path());
    });
    d.win.wait();
    poster.join();
    EXPECT_FALSE(d.win.exists());
    EXPECT_TRUE(d.result);
    ASSERT_GE(d.seen.size(), 3u);
    // The thread and the timer may come in either order, so the entries are searched for and not
    // compared by position.
    EXPECT_NE(std::find(d.seen.begin(), d.seen.end(), "posted"), d.seen.end());
    // The window's path can still be read after it is destroyed, and matches the holder of the
    // grab noted earlier.
    EXPECT_NE(std::find(d.seen.begin(), d.seen.end(), "grab " + d.win.path()), d.seen.end());
}

TEST_F(Widgets, CloseHandlerReplacesDestroy) {
    Toplevel win(root, {.title = "closing"});
    int asked = 0;
    win.on_close([&] { ++asked; });
    in().update();
    in().call({"wm", "protocol", win.path(), "WM_DELETE_WINDOW"});
    // Asked without a new command, Tk returns the one installed. Running it does what the window
    // manager's close button would do.
    auto cmd = in().text("wm", "protocol", win.path(), "WM_DELETE_WINDOW");
    in().call({cmd});
    EXPECT_EQ(asked, 1);
    // With a handler set, closing only asks; the handler decides whether the window goes.
    EXPECT_TRUE(win.exists());
}

TEST_F(Widgets, DestroyingAWindowReleasesItsCommandsAndOwners) {
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owner;
    std::string cmd;
    {
        Toplevel win(root, {});
        Button b(win, {.text = "x", .command = [] {}});
        // The -command option holds a list whose first element is the name of the Tcl command made
        // for the callback.
        cmd = in().call({b.path(), "cget", "-command"}).value.elements().at(0).str();
        // The pointer is moved in, so the window holds the only reference and the weak pointer
        // shows when it lets go.
        win.keep_alive(std::move(owner));
        EXPECT_TRUE(in().call({"info", "commands", cmd}).value.elements().size() == 1);
        win.destroy();
        EXPECT_FALSE(watch.expired());  // released when the loop is next idle, not inside destroy
    }
    // The waiting release runs here. Putting it off lets a callback that destroys its own window
    // finish with its data intact.
    in().update();
    EXPECT_TRUE(watch.expired());
    // The Tcl command must go too, or each window opened and closed would leave some behind.
    EXPECT_TRUE(in().call({"info", "commands", cmd}).value.elements().empty());
}

TEST_F(Widgets, ScrollableFrameTakesThousandsOfChildrenAndTheWheel) {
    ScrollableFrame list(root, {.width = 300, .height = 200});
    list.pack({.fill = Fill::Both, .expand = true});
    std::vector<Label> labels;
    for (int i = 0; i < 2000; ++i) {
        // As the vector grows it moves the wrappers, so a moved Label must go on standing for the
        // same Tk widget.
        labels.emplace_back(list, LabelOptions{.text = "row " + std::to_string(i), .anchor = "w"});
        labels.back().pack({.fill = Fill::X});
    }
    in().update();
    EXPECT_DOUBLE_EQ(list.view().first, 0.0);
    // The view is a pair of fractions from 0 to 1. A height of 200 shows only a few of the 2000
    // rows, far less than a tenth.
    EXPECT_LT(list.view().second, 0.1);
    // The wheel over a child scrolls the list (X11 sends buttons 4 and 5).
    for (int i = 0; i < 5; ++i) in().call({"event", "generate", labels[3].path(), "<ButtonPress>", "-button", 5});
    in().update();
    double down = list.view().first;
    EXPECT_GT(down, 0.0);
    in().call({"event", "generate", labels[3].path(), "<ButtonPress>", "-button", 4});
    in().update();
    EXPECT_LT(list.view().first, down);
    list.scroll_to(1.0);
    in().update();
    // At the bottom the end of the view is exactly 1, so no rows are left out of reach below it.
    EXPECT_DOUBLE_EQ(list.view().second, 1.0);
    // Content that fits does not scroll.
    ScrollableFrame small(root, {.width = 200, .height = 200});
    small.pack();
    Label one(small, {.text = "one"});
    one.pack();
    in().update();
    in().call({"event", "generate", one.path(), "<ButtonPress>", "-button", 5});
    in().update();
    EXPECT_DOUBLE_EQ(small.view().first, 0.0);
}

TEST_F(Widgets, PhotosFromLibvipsAtTheAskedSize) {
    // Adding 200 to a black image gives floating-point pixels, so the next line casts them back to
    // 8 bits and marks them as sRGB.
    vips::VImage im = vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)) + 200;
    im = im.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // With both sizes given the picture is stretched to exactly that: 64 by 48 does not keep its
    // shape at 325 by 325.
    auto photo = tk::Photo::from_image(in(), im, 325, 325);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 325);
    EXPECT_EQ(in().text("image", "width", photo->name()), "325");
    EXPECT_EQ(in().text("image", "height", photo->name()), "325");
    auto pixel = in().call({photo->name(), "get", 10, 10}).value.elements();
    ASSERT_EQ(pixel.size(), 3u);
    // The picture is one flat grey, so resizing cannot change its value.
    EXPECT_EQ(pixel[0].as_int(), 200);
    // With only a width given the shape is kept: 48 * 32 / 64 = 24.
    auto half = tk::Photo::from_image(in(), im, 32);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->height(), 24);

    Label label(root, {.text = "", .image = photo});
    label.pack();
    std::string name = photo->name();
    // A Tk label refers to its image by name only, so the wrapper must hold the photo or the
    // picture would vanish.
    photo.reset();  // the label keeps it
    in().update();
    EXPECT_EQ(in().text(label.path(), "cget", "-image"), name);

    void* buf = nullptr;
    size_t len = 0;
    im.write_to_buffer(".png", &buf, &len);
    std::string png(static_cast<char*>(buf), len);
    // libvips hands the buffer over to the caller, who frees it with g_free once the bytes are
    // copied.
    g_free(buf);
    EXPECT_TRUE(tk::Photo::from_encoded(in(), png));
    // Data that cannot be decoded gives an empty result, so the caller has to test it before use.
    EXPECT_FALSE(tk::Photo::from_encoded(in(), "not an image"));
    EXPECT_TRUE(root.set_icon_png(png));
    EXPECT_FALSE(root.set_icon_png("not an image"));
}

TEST_F(Widgets, FontsResolveToInstalledFamiliesAndScale) {
    // The family asked for may not be installed, so the answer must be a name Tk really lists,
    // whichever it is.
    std::string family = tk::resolve_family(in(), "Segoe UI");
    auto installed = in().call({"font", "families"}).value.elements();
    bool found = false;
    for (const auto& f : installed) found = found || f.str() == family;
    EXPECT_TRUE(found) << family;
    Obj f = tk::font_obj(in(), {"Segoe UI", 13, tk::FontStyle::Bold}, 2.0);
    auto parts = f.elements();
    ASSERT_EQ(parts.size(), 3u);
    // Tk reads a negative font size as pixels and a positive one as points: 13 * 2.0 = 26 pixels,
    // written as -26.
    EXPECT_EQ(parts[1].as_int(), -26);
    EXPECT_EQ(parts[2].str(), "bold");
    EXPECT_GT(tk::font_metrics(in(), f).linespace, 26);
    EXPECT_GT(tk::measure_text(in(), f, "Zelvorant"), 50);
}

}  // namespace
}  // namespace zelvo::ui

namespace zelvo::ui {
namespace {

// The bar's drawn length as the screen shows it: pixels of the bar colour along its middle row.
std::optional<int> bar_pixels(tk::Interp& in, const ProgressBar& bar, const std::string& folder) {
    // What is pending must be drawn first, or the shot would show the bar's previous value.
    in.update();
    static int n = 0;  // a new file each time: libvips caches what it loaded by name
    std::string shot = folder + "/shot" + std::to_string(++n) + ".png";
    auto import = platform::find_executable("import");
    // An empty result means that no shot could be taken, which differs from a count of 0 for an
    // empty bar.
    if (!import) return std::nullopt;
    // The X11 window id limits the shot to the bar itself, so column 0 of the picture is the bar's
    // left edge.
    std::string id = in.text("winfo", "id", bar.path());
    if (!platform::run_process(*import, {"-window", id, shot}).ok() || !image_library_ready())
        return std::nullopt;
    vips::VImage im = vips::VImage::new_from_file(shot.c_str(), vips::VImage::option()->set("access", "random"));
    int count = 0, y = bar.height() / 2;
    // The shot may be narrower than the bar, and getpoint fails outside the picture, so the
    // smaller width is the bound.
    for (int x = 0; x < std::min(bar.width(), im.width()); ++x) {
        auto p = im.getpoint(x, y);
        // This is #0067C0 in decimal. The match is exact, so blended edge pixels are not counted.
        if (p.size() >= 3 && p[0] == 0 && p[1] == 103 && p[2] == 192) ++count;
    }
    return count;
}

TEST_F(Widgets, ProgressBarsFillTheirShareInTheAccentColour) {
    test::TempDir dir;
    std::string shot = dir.path().string();
    ProgressBar bar(root, {.width = 300, .height = 10, .progress_color = "#0067C0"});
    bar.pack({.pady = 20});
    // The first shot also tells whether the tool works here; if it does not, the test is skipped.
    auto none = bar_pixels(in(), bar, shot);
    if (!none) GTEST_SKIP() << "no screenshot tool";
    EXPECT_EQ(*none, 0);
    bar.set(0.5);
    // Half of 300 is 150, and the margin of 12 allows for blended ends. A shot that fails gives
    // -1, which is far outside it.
    EXPECT_NEAR(bar_pixels(in(), bar, shot).value_or(-1), 150, 12);
    bar.set(1.0);
    EXPECT_NEAR(bar_pixels(in(), bar, shot).value_or(-1), 300, 12);
    bar.set(7.0);  // out of range: full
    EXPECT_NEAR(bar.get(), 1.0, 1e-9);
}

}  // namespace
}  // namespace zelvo::ui
