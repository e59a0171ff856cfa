/*
 * Builds the page where input folders are chosen, then runs the scan and leads the user through
 * its findings to step 2. The controller's input_folders is the one list; edits to it end in
 * refresh_list, which sorts, redraws and starts a size total in the background. go_next gives
 * run_scan_thread copies of what it needs, and results come back through tk::post_to_gui to
 * finalize_scan, which shows the dialogs and stores the choices. Each scan has its own
 * ScanGeneration, whose flag and identity let late posts be dropped.
 */
#include "ui/selection/step1_select_inputs.h"

#include <algorithm>
#include <thread>

#include "base/helpers.h"
#include "media/engine/folder_composition.h"
#include "platform/platform.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/post.h"
#include "ui/selection/add_folders_rules.h"
#include "ui/selection/conflict_resolution_dialog.h"
#include "ui/selection/unsupported_file_dialog.h"
#include "ui/shell/background_thread.h"
#include "ui/shell/page_factories.h"
#include "ui/shell/zelvorant_app.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

namespace {

// Limits only the text shown in a row; the full path stays in input_folders.
constexpr std::size_t LIST_PATH_LIMIT = 55;
// Atomic because the scan thread reads it while set_minimum_scan_popup_time may write it from
// another thread.
std::atomic<long long> minimum_popup_ms{1000};

const char* const MISSING_INPUTS_TITLE = "Zelvorant: Warning - Input Folders Not Found";

// The heading ends in a newline and each folder starts with one, which leaves a blank line between
// heading and list.
std::string missing_inputs_text(const std::vector<std::string>& folders) {
    std::string text = "These input folders no longer exist or cannot be read. They were left out of the scan:\n";
    for (const auto& f : folders) text += "\n" + escape_controls(f);
    return text;
}

}  // namespace

Step1SelectInputs::Step1SelectInputs(const Widget& parent, ZelvorantApp& app) : Page(parent, app) {
    Frame& f = frame();
    const Palette& colors = app.colors;
    // The shared uniform group keeps both panels equally wide whatever they contain; row 2 alone
    // takes the spare height.
    f.grid_columnconfigure(0, {.weight = 1, .uniform = "panels"});
    f.grid_columnconfigure(1, {.weight = 1, .uniform = "panels"});
    f.grid_rowconfigure(2, {.weight = 1});

    Label(f, {.text = "Step 1: Select Input Folders", .font = {"Segoe UI", 24, BOLD}, .text_color = colors.text,
              .anchor = "w"})
        .grid({.row = 0, .column = 0, .columnspan = 2, .sticky = "w"});
    Label(f, {.text = "Select the folders on your computer containing any photos and videos you want to process. \n"
                      "All folders selected will be scanned in Read-Only mode. Your original files are safe and will "
                      "not be altered.",
              .font = {"Segoe UI", 13, NORMAL},
              .text_color = colors.text,
              .anchor = "w",
              .justify = "left"})
        .grid({.row = 1, .column = 0, .columnspan = 2, .sticky = "w", .pady = Pad(5, 15)});

    Frame tree_frame(f, {.fg_color = colors.surface, .corner_radius = 10});
    tree_frame.grid({.row = 2, .column = 0, .sticky = "nsew", .padx = Pad(0, 10)});
    Frame tree_inner(tree_frame, {.fg_color = std::string(TRANSPARENT)});
    btn_add = Button(tree_frame, {.text = "Add Selected \u2192", .fg_color = colors.accent, .command = [this] {
                                      add_folders();
                                  }});
    // Packed before the tree because Tk hands out space in packing order: when the window shrinks,
    // the tree gives way and the button stays visible.
    btn_add.pack({.side = Side::Bottom, .pady = Pad(5, 10)});
    tree_inner.pack({.fill = Fill::Both, .expand = true, .padx = 10, .pady = Pad(10, 5)});
    tree.emplace(tree_inner, app, "extended");

    Frame list_frame(f, {.fg_color = colors.surface, .corner_radius = 10});
    list_frame.grid({.row = 2, .column = 1, .sticky = "nsew", .padx = Pad(10, 0)});
    Label(list_frame, {.text = "Folders to Process:", .font = {"Segoe UI", 14, BOLD}, .text_color = colors.text,
                       .anchor = "w"})
        .pack({.fill = Fill::X, .padx = 15, .pady = Pad(10, 5)});
    Frame buttons(list_frame, {.fg_color = std::string(TRANSPARENT)});
    buttons.pack({.side = Side::Bottom, .pady = Pad(5, 10)});
    btn_remove = Button(buttons, ButtonOptions{.text = "Remove Folder", .command = [this] { remove_folder(); }}
                                     .styled(BTN_SECONDARY));
    btn_remove.pack({.side = Side::Left, .padx = 5});
    btn_clear =
        Button(buttons, ButtonOptions{.text = "Clear All", .command = [this] { clear_list(); }}.styled(BTN_SECONDARY));
    btn_clear.pack({.side = Side::Left, .padx = 5});
    lbl_total_size = Label(list_frame, {.text = "Total Size: 0.00 B", .font = {"Segoe UI", 12, BOLD},
                                        .text_color = colors.text, .anchor = "e"});
    // Packed to the bottom after the buttons, so it sits above them, and before the list, so the
    // list cannot squeeze it out.
    lbl_total_size.pack({.side = Side::Bottom, .fill = Fill::X, .padx = 15, .pady = 5});
    Frame list_inner(list_frame, {.fg_color = std::string(TRANSPARENT)});
    list_inner.pack({.fill = Fill::Both, .expand = true, .padx = 10});
    listbox = ListBox(list_inner, {.selectmode = "extended",
                                   .font = {"Segoe UI", 11, NORMAL},
                                   .bg_color = "white",
                                   .text_color = colors.text,
                                   .select_bg = colors.accent,
                                   .select_fg = "white"});
    listbox.pack({.side = Side::Left, .fill = Fill::Both, .expand = true});
    list_tip = ToolTip::attach_rows(listbox, [this](int, int y) { return list_tip_row(y); });
    list_scrollbar = ScrollBar(list_inner, {});
    list_scrollbar.pack({.side = Side::Right, .fill = Fill::Y});
    list_scrollbar.attach(listbox);
    // Made after the buttons below it, but Tab reaches it before them.
    list_inner.lower();

    Frame bottom(f, {.fg_color = std::string(TRANSPARENT)});
    bottom.grid({.row = 3, .column = 0, .columnspan = 2, .sticky = "ew", .pady = Pad(15, 0)});
    // Starts disabled because no row has been drawn yet; refresh_list enables it once the list has
    // a folder.
    btn_next = Button(bottom, {.text = "Next Step",
                               .width = 150,
                               .height = 40,
                               .font = {"Segoe UI", 15, BOLD},
                               .fg_color = colors.accent,
                               .state = State::Disabled,
                               .command = [this] { go_next(); }});
    btn_next.pack({.side = Side::Right});
}

// The scan thread shares ownership of the generation, so the flag set here can still be read after
// the page is gone.
Step1SelectInputs::~Step1SelectInputs() {
    // A scan still running ends without a hand-over.
    if (current_scan_) current_scan_->cancelled = true;
}

// ---- The folder list

void Step1SelectInputs::add_folders() {
    ZelvorantApp& app = controller();
    AddFolderPrompts prompts{
        [](const std::string& candidate, const std::string& chosen) {
            tk::show_warning(INSIDE_WARNING_TITLE, inside_warning_text(candidate, chosen), "");
        },
        [](const std::string& candidate, const std::string& chosen) {
            tk::show_warning(INSIDE_WARNING_TITLE, same_name_warning_text(candidate, chosen), "");
        },
        [](const std::string& candidate) {
            return tk::ask_yes_no(REPLACE_QUESTION_TITLE, replace_question_text(candidate), "");
        }};
    add_folder_candidates(tree->selected_values(), app.input_folders, prompts, disk_lookup());
    // Runs whatever the prompts led to, so the rows, the Next button and the size total follow the
    // list as it now stands.
    refresh_list();
}

// Row numbers serve as indexes into input_folders, which holds because refresh_list draws one row
// per folder in list order. The paths are copied out before anything is erased: with rows 0 and 1
// selected, erasing row 0 would move the second folder to index 0.
void Step1SelectInputs::remove_folder() {
    std::vector<int> selected = listbox.selection();
    if (selected.empty()) return;
    auto& folders = controller().input_folders;
    std::vector<std::string> paths;
    for (int i : selected)
        if (i >= 0 && static_cast<size_t>(i) < folders.size()) paths.push_back(folders[static_cast<size_t>(i)]);
    for (const auto& p : paths) {
        auto it = std::find(folders.begin(), folders.end(), p);
        if (it != folders.end()) folders.erase(it);
    }
    refresh_list();
}

void Step1SelectInputs::clear_list() {
    controller().input_folders.clear();
    refresh_list();
}

void Step1SelectInputs::refresh_list() {
    auto& folders = controller().input_folders;
    listbox.clear();
    // Sorts the controller's own list, not a copy, before the rows are drawn. remove_folder and
    // list_tip_row rely on row i being folders[i].
    sort_input_folders(folders);
    for (const auto& p : folders) listbox.append(truncate_path(escape_controls(p), LIST_PATH_LIMIT));
    btn_next.set_state(folders.empty() ? State::Disabled : State::Normal);
    start_size_total();
}

// Finds the row under the pointer by asking Tk for the nearest row and then its text box, and
// returns nothing where there is no row to describe.
std::optional<TipRow> Step1SelectInputs::list_tip_row(int y) const {
    tk::Interp& in = listbox.interp();
    const auto& folders = controller().input_folders;
    const auto nearest = in.call({listbox.path(), "nearest", y}).value.as_int();
    if (!nearest || *nearest < 0 || static_cast<std::size_t>(*nearest) >= folders.size()) return std::nullopt;
    const int index = static_cast<int>(*nearest);
    const auto box = in.call({listbox.path(), "bbox", index}).value.elements();
    // Tk gives an empty bbox for a row that is not visible, so there are no four numbers to read.
    if (box.size() != 4) return std::nullopt;
    const int text_x = static_cast<int>(box[0].as_int().value_or(0)), text_y = static_cast<int>(box[1].as_int().value_or(0));
    const int text_w = static_cast<int>(box[2].as_int().value_or(0)), text_h = static_cast<int>(box[3].as_int().value_or(0));
    // "nearest" also answers for the empty space below the last row; this test keeps that space
    // from showing the last row's tip.
    if (y < text_y || y >= text_y + text_h) return std::nullopt;
    const std::string& full = folders[static_cast<std::size_t>(index)];
    auto option = [&](const char* name) { return static_cast<int>(in.call({listbox.path(), "cget", name}).value.as_int().value_or(0)); };
    const int inside_right = listbox.width() - option("-borderwidth") - option("-highlightthickness");
    // A row counts as cut when its text was shortened on insertion or runs past the inner edge.
    // With width 300, border 1 and highlight 1 the edge is 298: text from 2 with width 296 fits,
    // with width 297 it does not.
    const bool cut = listbox.get(index) != escape_controls(full) || text_x + text_w > inside_right;
    // The first field joins row and path, so it changes when either does. The tip text stays empty
    // for a row that can be read in full.
    return TipRow{std::to_string(index) + "\n" + full, cut ? escape_controls(full) : "", listbox.root_x() + text_x,
                  listbox.root_y() + text_y, listbox.root_y() + text_y + text_h};
}

// ---- The size total

void Step1SelectInputs::start_size_total() {
    ZelvorantApp& app = controller();
    // An empty list needs no thread: the zero total is shown at once, and the empty list passed
    // along matches input_folders in _update_size_label.
    if (app.input_folders.empty()) {
        _update_size_label(0, {});
        return;
    }
    lbl_total_size.set_text("Calculating size...");
    lbl_total_size.set_text_color("gray60");
    std::weak_ptr<Step1SelectInputs*> page = self_;
    // The thread works on a copy of the list, so the user can go on editing meanwhile. The page is
    // held weakly and is looked up only on the GUI thread.
    BackgroundThread([page, snapshot = app.input_folders, closing = app.closing_signal(), hold = app.hold_work()] {
        auto stop = [&closing] { return closing->load(); };
        std::uint64_t total_size_bytes = 0;
        for (const auto& folder : snapshot) {
            if (stop()) return;
            total_size_bytes += static_cast<std::uint64_t>(scan_folder_composition(folder, stop).total_sz);
        }
        // Asked once more because a stop during the last folder may have cut its sum short.
        if (stop()) return;
        tk::post_to_gui([page, total_size_bytes, snapshot] {
            if (auto p = page.lock()) (*p)->_update_size_label(total_size_bytes, snapshot);
        });
    });
}

void Step1SelectInputs::_update_size_label(std::uint64_t total_size_bytes,
                                           const std::vector<std::string>& scanned_folders) {
    // Several totals can be under way at once and finish in any order. If a folder was added after
    // this one started, its list no longer matches and the sum is dropped, leaving the label to
    // the newer thread.
    if (scanned_folders != controller().input_folders) return;
    lbl_total_size.set_text("Total Size: " + format_size(static_cast<double>(total_size_bytes)));
    lbl_total_size.set_text_color(controller().colors.text);
}

// ---- The scan

void set_minimum_scan_popup_time(std::chrono::milliseconds t) { minimum_popup_ms = t.count(); }

// Locks the button, clears the totals of the last scan, and opens the popup before the thread
// starts, so the popup exists when the first count arrives.
void Step1SelectInputs::go_next() {
    ZelvorantApp& app = controller();
    btn_next.set_state(State::Disabled);
    btn_next.set_text("Scanning...");
    app.cancel_requested = false;
    app.total_input_img_size = 0;
    app.total_input_vid_size = 0;
    if (current_scan_) current_scan_->cancelled = true;
    // A new object for each scan, not a flag set back to false: an older thread that has not yet
    // noticed its cancellation still sees its own flag raised.
    current_scan_ = std::make_shared<ScanGeneration>();
    scan_popup = std::make_unique<ScanningPopup>(app.window(), app.colors, [this] { cancel_scan(); });
    scan_start_time = std::chrono::steady_clock::now();
    // The start time is the one origin for both the elapsed time shown and the popup's minimum
    // time.
    ScanJob job{self_, current_scan_, app.input_folders, app.closing_signal(), scan_start_time, app.hold_work()};
    BackgroundThread([job = std::move(job)]() mutable { run_scan_thread(std::move(job)); });
}

void Step1SelectInputs::run_scan_thread(ScanJob job) {
    auto stopped = [&job] { return job.generation->cancelled.load() || job.closing->load(); };
    ScanHooks hooks;
    hooks.cancelled = stopped;
    hooks.pseudo_mounts = platform::pseudo_file_system_mounts();
    // Called on the scan thread while scan_inputs runs, so `job` may be captured by reference. The
    // posted function runs later and therefore takes its own copies.
    hooks.progress = [&job](std::int64_t count) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - job.start).count();
        tk::post_to_gui([page = job.page, generation = job.generation, count, elapsed] {
            auto p = page.lock();
            // Comparing generations keeps a late count of an earlier scan out of the popup of a
            // newer one.
            if (!p || (*p)->current_scan_ != generation || generation->cancelled) return;
            if ((*p)->scan_popup) (*p)->scan_popup->update_status(count, elapsed);
        });
    };
    ScanResult result = scan_inputs(job.folders, hooks);

    // The popup stays up for at least a second, unless the window is closing.
    const auto minimum = std::chrono::milliseconds(minimum_popup_ms.load());
    // With the default of 1000 ms, a scan that took 200 ms waits about 800 ms more. The sleep is
    // on this thread, so the window keeps responding, and short steps let a closing window end it
    // early.
    while (std::chrono::steady_clock::now() - job.start < minimum && !job.closing->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Tested after the wait so that a Cancel pressed during it still counts.
    if (stopped()) return;
    tk::post_to_gui([page = job.page, generation = job.generation, result = std::move(result)]() mutable {
        auto p = page.lock();
        // A scan cancelled after this was posted hands nothing over.
        if (!p || (*p)->current_scan_ != generation || generation->cancelled) return;
        (*p)->finalize_scan(std::move(result));
    });
}

// Runs for both Cancel and the popup's title bar. It only raises the flag and does not wait for
// the thread, so the button can be used again at once.
void Step1SelectInputs::cancel_scan() {
    controller().cancel_requested = true;
    if (current_scan_) current_scan_->cancelled = true;
    // Destroys the window but keeps the ScanningPopup object, since one of its own callbacks may
    // be running; go_next replaces it later.
    if (scan_popup && scan_popup->win.exists()) scan_popup->win.destroy();
    btn_next.set_state(State::Normal);
    btn_next.set_text("Next Step");
}

// Works through the findings in a fixed order: unreadable folders, name conflicts, unsupported
// files, then step 2. The scan popup is closed first so that no two modal windows compete.
void Step1SelectInputs::finalize_scan(ScanResult result) {
    ZelvorantApp& app = controller();
    if (scan_popup && scan_popup->win.exists()) scan_popup->win.destroy();
    app.total_input_img_size = result.img_size;
    app.total_input_vid_size = result.vid_size;
    // Local and weak, so it can be asked even after the page itself is destroyed. `gone` tests it
    // first and touches the app only while the page lives, and it must be called after each wait
    // before any member is used.
    std::weak_ptr<Step1SelectInputs*> alive = self_;
    // The event loop runs while a box or dialog waits; the window may be closed meanwhile.
    auto gone = [&] { return alive.expired() || !app.window().exists(); };

    if (!result.unreadable_inputs.empty()) {
        tk::show_warning(MISSING_INPUTS_TITLE, missing_inputs_text(result.unreadable_inputs));
        if (gone()) return;
    }

    if (!result.conflict_map.empty()) {
        ConflictResolutionDialog dialog(app.window(), result.conflict_map, app.colors);
        dialog.win.wait();
        if (gone()) return;
        // Declining the conflict dialog stays on this page with the button restored; the next
        // press scans afresh.
        if (!dialog.result) {
            btn_next.set_state(State::Normal);
            btn_next.set_text("Next Step");
            return;
        }
        app.conflict_skipped_files = std::make_shared<const std::vector<std::string>>(std::move(dialog.files_to_skip));
    } else {
        // An empty list replaces the one from an earlier scan, whose skipped files must not carry
        // over.
        app.conflict_skipped_files = std::make_shared<const std::vector<std::string>>();
    }

    if (result.unsupported_count > 0) {
        UnsupportedFileWarningDialog dialog(app.window(), unsupported_list_text(result.unsupported_map),
                                            result.unsupported_count, app.colors);
        dialog.win.wait();
        if (gone()) return;
        // Unlike the conflict dialog, a negative answer here does not stop the flow: the files are
        // marked "skip" and step 2 still opens.
        app.unsupported_action = dialog.result ? "copy" : "skip";
    } else {
        app.unsupported_action = "skip";
    }

    // Restored before leaving, so the button is ready if the user comes back to this page.
    btn_next.set_state(State::Normal);
    btn_next.set_text("Next Step");
    app.show_frame("Step2SelectOutput");
}

// Hands the page over as a plain Page, owned by the caller.
std::unique_ptr<Page> make_step1_select_inputs(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step1SelectInputs>(parent, controller);
}

}  // namespace zelvo::ui
