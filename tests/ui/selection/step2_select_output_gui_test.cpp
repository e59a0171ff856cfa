/*
 * Drives the page where the user picks the output folder, through its real widgets, and checks
 * what the user sees against what the app stores. A test builds folders under a temporary root,
 * starts the app, selects tree rows or sets the app's folders directly, then looks at the label,
 * the stored folder, recorded message boxes and the page on top. Tk handles much of this from its
 * event loop, so events must be pumped between an action and its check. Two scope guards stage
 * refusals by the system: one lowers the thread's file rights, the other mounts a read-only file
 * system.
 */
#include "ui/selection/step2_select_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/helpers.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "selection_gui_fixture.h"
#include "ui/shell/settings_choices.h"
#include "ui/shell/step0_welcome.h"
#include "ui/shell/step3_settings.h"

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;

class OutputPageGui : public SelectionGuiTest {
protected:
    std::string in_root(const std::string& name) { return (root / name).string(); }
    ui::FileSystemTree& tree() { return *output_page().tree; }
    // Selecting a row only queues Tk's selection event. The update lets the page's handler run, so
    // callers can check the label, the button and the stored folder right after this returns.
    void select(const std::string& item) {
        tree().tree.selection_set({item});
        interp->update();
    }
    std::string label() { return output_page().selection_lbl.text(); }
    bool next_enabled() { return output_page().btn_next.state() == ui::State::Normal; }
};

namespace {

// While it lives, this thread reaches files as a user to whom permission bits apply: root's two
// rights past them are off in its effective set, and come back after.
class WithoutFileRights {
public:
    // Does nothing for a user other than root, to whom permission bits apply already. If a step
    // fails, dropped_ stays false and the destructor leaves the rights alone.
    WithoutFileRights() {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
        // Version 3 of the interface spreads the capabilities over two 32-bit words, so cap / 32
        // picks the word and cap % 32 the bit. These two are numbers 1 and 2, so both fall in word
        // 0 and the mask there clears 0x2 and 0x4. Only the effective set changes: the permitted
        // set must keep both bits, or the destructor could not raise them again.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = ::syscall(SYS_capset, &header_, data) == 0;
    }
    ~WithoutFileRights() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;

private:
    // Pid 0 means the calling thread, so an object must be destroyed on the thread that made it.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// An empty file system mounted read-only at `where` while it lives: no one writes there, root
// neither.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const fs::path& where) : where_(where) {
        fs::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
        // Taken at once, because a later library call may overwrite errno.
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~ReadOnlyMount() {
        // A plain unmount fails while something still uses the mount. The lazy one then takes it
        // out of the directory tree at once and finishes when the last user is gone.
        if (mounted_ && ::umount2(where_.c_str(), 0) != 0) ::umount2(where_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same place a second time.
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace

TEST_F(OutputPageGui, ASelectedFolderBecomesTheZelvoFolder) {
    fs::create_directories(root / "Out" / "inner");
    fs::create_directories(root / "Empty");
    make_selection_app();
    app->show_frame("Step2SelectOutput");
    EXPECT_EQ(label(), "No folder selected");
    EXPECT_FALSE(next_enabled());

    // The empty id is Tk's invisible root item; its first child is the row that stands for the
    // test's root folder, under which the tests look up their own folders.
    const std::string top = tree().tree.children("")[0];
    open_row(tree(), top);
    const std::string empty = row(tree(), top, "Empty");
    open_row(tree(), empty);
    // A row that stands for no folder is not taken.
    select(tree().tree.children(empty)[0]);
    EXPECT_FALSE(app->output_folder.has_value());
    EXPECT_FALSE(next_enabled());

    select(row(tree(), top, "Out"));
    EXPECT_EQ(app->output_folder, in_root("Out"));
    EXPECT_EQ(label(), "Selected ZelvoFolder: " + truncate_path(in_root("Out"), 90));
    EXPECT_TRUE(next_enabled());
    // "[Empty]" afterwards leaves the choice as it was; one row at a time on this page.
    select(tree().tree.children(empty)[0]);
    EXPECT_EQ(app->output_folder, in_root("Out"));
    EXPECT_EQ(interp->text(tree().tree.path(), "cget", "-selectmode"), "browse");
    shot("output_page");

    output_page().btn_back.invoke();
    EXPECT_EQ(page_on_top(), "Step1SelectInputs");
}

// A folder's name is shown escaped in the tree and in the label; the folder chosen is the folder
// itself, whatever its name holds.
TEST_F(OutputPageGui, NamesAreShownEscapedAndTheChoiceKeepsThePath) {
    // Holds a line break, a check mark (U+2713) and a right-to-left override (U+202E). The break
    // and the override are expected as written-out escapes, while the check mark, brackets and
    // space stay as they are.
    const std::string name = "Out\n[\xE2\x9C\x93] Done\xE2\x80\xAE", shown = "Out\\n[\xE2\x9C\x93] Done\\u202e";
    fs::create_directories(root / name);
    make_selection_app();
    app->show_frame("Step2SelectOutput");
    const std::string top = tree().tree.children("")[0];
    open_row(tree(), top);
    const std::string odd = row(tree(), top, shown);
    ASSERT_FALSE(odd.empty()) << ::testing::PrintToString(row_texts(tree(), top));
    select(odd);
    EXPECT_EQ(app->output_folder, in_root(name));
    // Escaping comes before shortening, so the limit of 90 counts the characters of the escaped
    // text.
    EXPECT_EQ(label(), "Selected ZelvoFolder: " + truncate_path(escape_controls(in_root(name)), 90));
    EXPECT_EQ(label().find('\n'), std::string::npos);
}

// A chosen folder whose path the label shortens shows whole in a tooltip; a short one has none.
TEST_F(OutputPageGui, AShortenedFolderShowsWholeInATooltip) {
    // The text starts at 75 characters and grows by 7 a round, so it stops after seven rounds at
    // 124. That is past the label's limit of 90 yet within the 255 bytes Linux file systems
    // commonly allow for a name.
    std::string long_name = "ZelvoFolder for the phone of the whole family, with every holiday since the";
    while (long_name.size() < 120) long_name += " summer";
    fs::create_directories(root / long_name);
    fs::create_directories(root / "Out");
    make_selection_app();
    app->show_frame("Step2SelectOutput");
    const std::string top = tree().tree.children("")[0];
    open_row(tree(), top);
    // Moves the pointer in and out by generated events and returns what the tooltip showed
    // meanwhile, or "" if no window came up. The closing Leave lets the next call start from a
    // hidden tooltip.
    auto tooltip = [&] {
        const ui::Label& l = output_page().selection_lbl;
        interp->call({"event", "generate", l.path(), "<Enter>"});
        interp->update();
        const std::string text = output_page().selection_tip->window().empty() ? "" : output_page().selection_tip->text();
        interp->call({"event", "generate", l.path(), "<Leave>"});
        interp->update();
        return text;
    };
    select(row(tree(), top, long_name));
    // Makes sure the label really was shortened; otherwise the tooltip check would not cover the
    // case it is meant for.
    ASSERT_NE(label(), "Selected ZelvoFolder: " + in_root(long_name));
    EXPECT_EQ(tooltip(), in_root(long_name));
    select(row(tree(), top, "Out"));
    EXPECT_EQ(label(), "Selected ZelvoFolder: " + in_root("Out"));
    EXPECT_EQ(tooltip(), "");
}

TEST_F(OutputPageGui, FoldersMadeWhileTheTreeIsShownAppearInIt) {
    fs::create_directories(root / "Photos" / "2019");
    fs::create_directories(root / "Old");
    fs::create_directories(root / "Leaf");
    make_selection_app();
    app->show_frame("Step2SelectOutput");
    const std::string top = tree().tree.children("")[0];
    const std::string photos = open_path(tree(), {"Photos"});
    const std::string year = row(tree(), photos, "2019");
    const std::string leaf = row(tree(), top, "Leaf");
    select(year);
    // Both folders start without child rows, so the ones found later must come from the refresh.
    ASSERT_TRUE(tree().tree.children(year).empty());
    ASSERT_TRUE(tree().tree.children(leaf).empty());

    // Meanwhile, in another program: folders made, one removed, empty folders filled.
    fs::create_directories(root / "Photos" / "ZelvoFolder");
    fs::create_directories(root / "Photos" / "2019" / "Trip");
    fs::create_directories(root / "Leaf" / "Inner");
    fs::create_directories(root / "a new one");
    fs::remove(root / "Old");

    // The user comes back to the tree.
    interp->call({"event", "generate", tree().tree.path(), "<Enter>"});
    interp->update();
    // The order ignores case: by byte value "a new one" would come last, as 'a' is 97 and 'P' is
    // 80.
    EXPECT_EQ(row_texts(tree(), top), (std::vector<std::string>{"a new one", "Leaf", "Photos"}));
    EXPECT_EQ(row_texts(tree(), photos), (std::vector<std::string>{"2019", "ZelvoFolder"}));
    EXPECT_TRUE(tree().tree.is_open(photos));
    // The ids taken before the refresh must still be valid: existing rows are kept, along with
    // their open state and the selection, while rows around them come and go.
    EXPECT_EQ(tree().tree.selection(), std::vector<std::string>{year});
    EXPECT_EQ(app->output_folder, in_root("Photos/2019"));
    // Folders that gained sub-folders can be opened, and show them.
    ASSERT_EQ(tree().tree.children(leaf).size(), 1u) << "an expander";
    open_row(tree(), leaf);
    EXPECT_EQ(row_texts(tree(), leaf), std::vector<std::string>{"Inner"});
    open_row(tree(), year);
    EXPECT_EQ(row_texts(tree(), year), std::vector<std::string>{"Trip"});

    // Emptied again while the focus was elsewhere: the open folder says so when the tree takes
    // the focus back, the closed one when it is opened.
    interp->call({"focus", "-force", output_page().btn_back.path()});
    interp->update();
    fs::remove(root / "Photos" / "2019" / "Trip");
    tree().tree.set_open(leaf, false);
    fs::remove(root / "Leaf" / "Inner");
    tree().tree.focus_force();
    interp->update();
    EXPECT_EQ(row_texts(tree(), year), std::vector<std::string>{"[Empty]"});
    open_row(tree(), leaf);
    EXPECT_EQ(row_texts(tree(), leaf), std::vector<std::string>{"[Empty]"});
}

TEST_F(OutputPageGui, RefusalsAndTheExistingFolderNotice) {
    fs::create_directories(root / "Photos" / "Out");
    fs::create_directories(root / "Media" / "Photos" / "2021");
    fs::create_directories(root / "Out2" / "Camera");
    fs::create_directories(root / "Camera");
    make_selection_app();
    ScriptedBoxes boxes;
    // Declared after boxes, so the hook is removed before the object it reports to is destroyed.
    tk::ScopedMessageBoxHook hook(boxes.hook());
    app->show_frame("Step2SelectOutput");

    // In the fourth case Out2 is the parent of the second input only, so the check has to look at
    // each input and not just the first.
    struct Case {
        std::vector<std::string> inputs;
        std::string output;
        std::string message_start;  // "" = accepted
    } cases[] = {
        {{in_root("Photos")}, in_root("Photos"), "Please select a different location for your ZelvoFolder.\nThe ZelvoFolder cannot be the same"},
        {{in_root("Photos")}, in_root("Photos/Out"), "Please select a different location for your ZelvoFolder.\nThe ZelvoFolder cannot be located inside"},
        {{in_root("Photos")}, root.path().string(), "Please select a different location for your ZelvoFolder.\nThe ZelvoFolder cannot be the same as the parent"},
        {{in_root("Media/Photos/2021"), in_root("Out2/Camera")}, in_root("Out2"), "Please select a different location for your ZelvoFolder.\nThe ZelvoFolder cannot be the same as the parent"},
        // Out2 is no parent of either, but Media/Camera would be copied to Out2/Camera, which holds the second.
        {{in_root("Media/Camera"), in_root("Out2/Camera/x")}, in_root("Out2"), "Please select a different location for your ZelvoFolder.\nThe copy of an input folder"},
    };
    for (const auto& c : cases) {
        fs::create_directories(c.output);
        app->input_folders = c.inputs;
        app->output_folder = c.output;
        // The folder is set without a tree selection, so the button is put by hand into the state
        // a selection would give it.
        output_page().btn_next.set_state(ui::State::Normal);
        boxes.calls.clear();
        output_page().go_next();
        ASSERT_EQ(boxes.calls.size(), 1u) << c.output;
        EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Warning - Invalid ZelvoFolder");
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(boxes.calls[0].message.rfind(c.message_start, 0), 0u) << boxes.calls[0].message;
        EXPECT_EQ(page_on_top(), "Step2SelectOutput");
        EXPECT_EQ(app->output_folder, c.output);
    }

    // Accepted, with a notice about the output folder that already holds a Camera folder.
    app->input_folders = {in_root("Camera"), in_root("Photos")};
    // Refused above, but fine for these inputs: their parent is the root folder, not Out2.
    app->output_folder = in_root("Out2");
    boxes.calls.clear();
    output_page().go_next();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Warning - Existing Folders Detected");
    // The text after the last blank line is the list of folders found. Photos is an input too, but
    // Out2 holds no folder of that name, so Camera must stand there alone.
    EXPECT_EQ(boxes.calls[0].message.substr(boxes.calls[0].message.rfind("\n\n") + 2), in_root("Out2/Camera"));
    EXPECT_EQ(page_on_top(), "Step3Settings");
}

// The whole way from Start through the real input and output pages to the settings page, whose
// estimate is made from what the scan found.
TEST_F(OutputPageGui, TheWizardRunsFromStartToTheSettingsPage) {
    // The sizes differ, 3145728 bytes for the photo and 5242880 for the video, so totals that were
    // swapped would be noticed.
    write_file(root / "DCIM" / "IMG_0001.JPG", std::string(3 * 1024 * 1024, 'x'));
    write_file(root / "DCIM" / "VID_0001.MP4", std::string(5 * 1024 * 1024, 'x'));
    fs::create_directories(root / "ZelvoFolder");
    make_selection_app();
    auto& welcome = dynamic_cast<ui::Step0Welcome&>(*app->frames.at("Step0Welcome"));
    ASSERT_TRUE(pump_until([&] { return welcome.btn_start.state() == ui::State::Normal; }));
    welcome.on_start();
    ASSERT_EQ(page_on_top(), "Step1SelectInputs");

    add_from_root({"DCIM"});
    inputs_page().btn_next.invoke();
    // The page change is waited for with events running, unlike the one after the output page,
    // which is checked right after the click.
    ASSERT_TRUE(pump_until([&] { return page_on_top() == "Step2SelectOutput"; }));

    const std::string top = tree().tree.children("")[0];
    open_row(tree(), top);
    select(row(tree(), top, "ZelvoFolder"));
    output_page().btn_next.invoke();
    ASSERT_EQ(page_on_top(), "Step3Settings");

    auto& settings = dynamic_cast<ui::Step3Settings&>(*app->frames.at("Step3Settings"));
    // Worked out from the choices the settings page holds now, so the test does not depend on its
    // defaults.
    const auto expected = ui::describe_settings(settings.img_size.get(), settings.vid_size.get(), settings.vid_fmt.get(),
                                                3 * 1024 * 1024, 5 * 1024 * 1024);
    EXPECT_EQ(app->total_input_img_size.load(), 3u * 1024 * 1024);
    EXPECT_EQ(app->total_input_vid_size.load(), 5u * 1024 * 1024);
    EXPECT_EQ(settings.lbl_estimation.text(), expected.estimation_text);
    shot("settings_after_scan");
    // With both totals at zero the text must differ, which shows that the scanned sizes really
    // reach the estimate.
    EXPECT_NE(settings.lbl_estimation.text(), ui::describe_settings(settings.img_size.get(), settings.vid_size.get(),
                                                                    settings.vid_fmt.get(), 0, 0)
                                                  .estimation_text);
}

// A folder that a run could not write, or that another run holds (or holds a folder inside or
// around), is refused by the page with the system's reason; a folder that is missing is made.
TEST_F(OutputPageGui, AFolderARunCouldNotUseIsRefused) {
    fs::create_directories(root / "Camera");
    make_selection_app();
    ScriptedBoxes boxes;
    tk::ScopedMessageBoxHook hook(boxes.hook());
    app->show_frame("Step2SelectOutput");
    app->input_folders = {in_root("Camera")};

    ReadOnlyMount read_only(root / "Mounted");
    ASSERT_TRUE(read_only.mounted()) << "cannot mount a read-only file system here: " << read_only.error();
    fs::create_directories(root / "Locked");
    // With the lock file a killed run left, which can still be locked.
    write_file(root / "Locked" / std::string(ZELVO_LOCK_NAME), "");
    // The folder can still be listed and entered, but no file can be made in it. The lock file has
    // to be written before this.
    fs::permissions(root / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directories(root / "Busy");
    std::string why;
    // Both claims are kept in variables to the end of the test, so they outlast the cases that
    // rely on them.
    const auto other_run = ZelvoFolderClaim::take(in_root("Busy"), &why);
    ASSERT_TRUE(other_run) << why;
    fs::create_directories(root / "Around" / "Held");
    const auto run_inside = ZelvoFolderClaim::take(in_root("Around/Held"), &why);
    ASSERT_TRUE(run_inside) << why;
    fs::create_directories(root / "Piped");
    // A pipe stands where the record file belongs. Opening one for reading normally waits for a
    // writer, so the page has to refuse it rather than hang.
    ASSERT_EQ(::mkfifo((root / "Piped" / std::string(SOURCE_RECORDS_NAME)).c_str(), 0644), 0);

    struct Case {
        std::string output;
        // Needed for Locked alone, since root passes over permission bits; a read-only mount
        // refuses root as well.
        bool without_rights;
        std::string reason;  // what the message ends with
    } cases[] = {
        {in_root("Mounted"), false, "cannot create a file in " + in_root("Mounted") + ": Read-only file system"},
        {in_root("Locked"), true, "cannot create a file in " + in_root("Locked") + ": Permission denied"},
        {in_root("Busy"), false, "Another Zelvorant run is using this ZelvoFolder: " + in_root("Busy")},
        {in_root("Around"), false,
         "Another Zelvorant run is using a ZelvoFolder inside this one: " + in_root("Around/Held")},
        {in_root("Busy/Inside"), false,
         "Another Zelvorant run is using a ZelvoFolder that holds this one: " + in_root("Busy")},
        {in_root("Piped"), false,
         "The ZelvoFolder's record file cannot be used: " + in_root("Piped/.zelvorant_sources") +
             ": it is a pipe, socket or device, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        app->output_folder = c.output;
        output_page().btn_next.set_state(ui::State::Normal);
        boxes.calls.clear();
        {
            // Filled only for the case that asks for it, and emptied at the end of this block, so
            // the rights are lowered for go_next and nothing else.
            std::optional<WithoutFileRights> user;
            if (c.without_rights) user.emplace();
            output_page().go_next();
        }
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].title, "Zelvorant: Warning - Invalid ZelvoFolder");
        EXPECT_TRUE(boxes.calls[0].message.starts_with("Please select a different location for your ZelvoFolder.\n"))
            << boxes.calls[0].message;
        EXPECT_TRUE(boxes.calls[0].message.ends_with(c.reason)) << boxes.calls[0].message;
        EXPECT_EQ(page_on_top(), "Step2SelectOutput");
        EXPECT_EQ(app->output_folder, c.output);
    }
    // Without write permission on the folder, an ordinary user could not delete the lock file in
    // it during cleanup.
    fs::permissions(root / "Locked", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(root / "Busy" / "Inside")) << "the page made a folder in another run's ZelvoFolder";

    // A folder that is not there yet is made, and the way goes on.
    app->output_folder = in_root("New/Zelvo");
    boxes.calls.clear();
    output_page().go_next();
    // The streamed message is evaluated only when the expectation fails, and then calls has an
    // entry to read.
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].message;
    EXPECT_TRUE(fs::is_directory(root / "New" / "Zelvo"));
    EXPECT_TRUE(fs::is_empty(root / "New" / "Zelvo")) << "the page leaves nothing of its own there";
    EXPECT_EQ(page_on_top(), "Step3Settings");
}
