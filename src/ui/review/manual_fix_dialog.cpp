/*
 * Lets the user type capture dates for a list of copies, shown folder by folder, with a preview
 * column beside them. The constructor turns the paths into plain Group and Row records first;
 * widgets follow in batches, as scrolling or keyboard focus comes near the last built row. Dates
 * are read and written through entry_text and set_entry_text, which work for rows with and without
 * widgets, so the folder buttons and the final check cover the whole list. Previews are made on
 * detached threads and return through tk::post_to_gui, where the shared PreviewState decides
 * whether they may still be shown. Only on_process leaves dates in result_data, and it does so
 * before the window goes.
 */
#include "ui/review/manual_fix_dialog.h"

#include <thread>

#include "ui/shell/popup_icon.h"
#include "ui/shell/tooltip.h"
#include "assets/assets.h"
#include "base/helpers.h"
#include "base/log.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/photo.h"
#include "tk/post.h"
#include "ui/review/preview_source.h"

namespace zelvo::ui {

namespace {

// Side of the preview square in units; px() turns it into pixels before a picture is made. The
// column is 345 wide, which leaves 10 units on each side.
constexpr int PREVIEW_SIZE = 325;
constexpr const char* LOADING_PREVIEW = "Loading preview\u2026";
// Rows built when the dialog opens, and each time the view comes near the last built row.
constexpr std::size_t FIRST_ROWS = 25;
// With 100 rows, scrolling takes the built count from 25 to 65 and then to 100, where
// build_rows_up_to cuts it off.
constexpr std::size_t MORE_ROWS = 40;
constexpr int SCROLL_CHECK_MS = 120;
// Rows within this many of the last built one build more when they take the keyboard focus.
constexpr std::size_t AHEAD_ROWS = 3;
// Room a name button's text leaves on each side, in units.
constexpr int NAME_PADDING = 10;

const char* const EXPLANATION =
    "Files missing 'Create Date' metadata have been found.\nFiles without metadata are usually files shared "
    "through social media (e.g. Messenger, WhatsApp, etc). \nWithout a valid 'Create Date', these files may appear "
    "out of order in your phone's gallery.\n\nYou can manually enter the date your photo or video was taken using "
    "the format 'YYYYMMDD', or click 'Use Mod' to apply the 'Date Modified' timestamp to each file. \nClick on any "
    "file to see a preview of your photo or video.";

// `text` as it fits into `width` pixels of the widget, shortened in the middle when it must be.
std::string fitted(const Widget& widget, const std::string& text, std::size_t keep_tail, int width) {
    // Tk gives a widget a width of 1 until it is laid out, and the callers subtract padding, so
    // the value can even be negative. Shortening to that would leave nothing readable; the whole
    // text stays until a real width comes.
    if (width <= 1) return text;
    tk::Interp& in = widget.interp();
    const tk::Obj font = text_font(widget);
    // Each candidate is measured in the widget's own font and in its tk::display_text form, so the
    // text returned is the unconverted one although the width belongs to the converted one.
    return shorten_middle(text, keep_tail, [&](std::string_view t) {
        return tk::measure_text(in, font, tk::display_text(t)) <= width;
    });
}

// "1 date", "2 dates".
std::string dates_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " date" : " dates"); }

}  // namespace

// What a preview made on another thread needs to find its dialog again: the dialog clears
// `owner` when it goes, and only the newest request may change the picture.
struct ManualFixDialog::PreviewState {
    // Read only on the GUI thread, by the scroll timer and by finished previews; the worker thread
    // just carries a weak pointer to this state and never looks inside.
    ManualFixDialog* owner = nullptr;
    // Number of the latest show_preview call. Click one file (request 1), then another (request
    // 2): if the first picture arrives late it still carries 1, differs from 2 and is dropped.
    std::uint64_t request = 0;
};

// All groups and rows are recorded before the first widget of the list is built, because build_row
// keeps references into both vectors and neither may grow after that. An empty list is fine: no
// row is built and watch_scroll returns without starting its timer.
ManualFixDialog::ManualFixDialog(const Widget& master, std::vector<std::string> failed_files, const Palette& colors)
    : colors_(colors), preview_(std::make_shared<PreviewState>()) {
    preview_->owner = this;
    win = Toplevel(master, {.title = "Zelvorant: DateFix - Manual Repair", .width = 1100, .height = 700});
    make_modal_dialog(win, colors.bg);
    result_data.clear();

    files_by_folder = group_by_folder(failed_files);

    win.grid_columnconfigure(0, {.weight = 1});
    // The preview column never gives up its width: weight 0 sends all extra room to the list in
    // column 0.
    win.grid_columnconfigure(1, {.weight = 0, .minsize = 345});
    win.grid_rowconfigure(1, {.weight = 1});

    Frame header(win, {.fg_color = colors.bg});
    header.grid({.row = 0, .column = 0, .columnspan = 2, .sticky = "ew", .padx = 10, .pady = 10});
    Label(header, {.text = "DateFix - Manual Repair", .font = {"Segoe UI", 18, BOLD}, .anchor = "w"})
        .pack({.padx = 20, .pady = Pad(15, 0), .anchor = "w"});
    Label(header, {.text = EXPLANATION, .text_color = colors.text, .anchor = "w", .justify = "left", .wraplength = 1000})
        .pack({.padx = 20, .pady = Pad(5, 15), .anchor = "w"});

    scroll = ScrollableFrame(win, {.fg_color = std::string(TRANSPARENT)});
    scroll.grid({.row = 1, .column = 0, .sticky = "nsew", .padx = 10, .pady = 5});

    // Without propagation the frame keeps its 345 units whatever the label inside asks for, so a
    // long name or a picture cannot push the list aside.
    preview_frame = Frame(win, {.width = 345, .fg_color = colors.surface, .corner_radius = 10, .propagate = false});
    preview_frame.grid({.row = 1, .column = 1, .sticky = "ns", .padx = 10, .pady = 5});
    set_preview({.text = "No File Selected", .text_color = "gray60"});

    // Groups hold row numbers, not pointers, since rows is still growing here and may move its
    // elements. Two folders with 2 and 3 copies give the groups {0, 1} and {2, 3, 4}; rows of one
    // folder are thus always neighbours, and build_row can open a folder's bar at its first row.
    for (std::size_t g = 0; g < files_by_folder.size(); ++g) {
        Group group;
        group.folder = files_by_folder[g].folder;
        group.var = StringVar("", &win.interp());
        for (const auto& path : files_by_folder[g].paths) {
            // The grouping keeps a path only once, so one path leads to exactly one row.
            row_of_[path] = rows.size();
            group.rows.push_back(rows.size());
            Row row;
            row.path = path;
            row.group = g;
            rows.push_back(std::move(row));
        }
        groups.push_back(std::move(group));
    }

    Frame footer(win, {.height = 60, .fg_color = colors.bg});
    footer.grid({.row = 2, .column = 0, .columnspan = 2, .sticky = "ew", .padx = 10, .pady = 10});
    btn_skip = Button(footer, ButtonOptions{.text = "Continue without Date", .command = [this] {
                                                on_skip();
                                            }}.styled(BTN_SECONDARY));
    btn_skip.pack({.side = Side::Left, .padx = 20, .pady = 10});
    ToolTip::attach(btn_skip, "'Create Date' timestamps will not be injected for these files");
    btn_process = Button(footer, {.text = "Process Repairs", .fg_color = colors.accent, .command = [this] {
                                      on_process();
                                  }});
    btn_process.pack({.side = Side::Right, .padx = 20, .pady = 10});
    // The dates are typed first: the keyboard starts in the list.
    win.set_default_button(btn_process, false);

    build_rows_up_to(FIRST_ROWS);
    watch_scroll();
    // Escape does what the close box does: neither may throw typed dates away unasked.
    win.on_close([this] { on_close(); });
}

// The owner is cleared before the window is destroyed: a timer or a posted picture that runs later
// finds null and does nothing. The state itself may outlive the dialog, because the timer's
// callback shares it.
ManualFixDialog::~ManualFixDialog() {
    preview_->owner = nullptr;
    // The window's buttons call back into this object.
    if (win.exists()) win.destroy();
}

void ManualFixDialog::build_all_rows() { build_rows_up_to(rows.size()); }

// Builds strictly in list order and each row once, which matters because packing stacks the rows
// in the order they are made. With 25 built, 50 rows in all and a count of 65, it builds rows 25
// to 49. A count below built_ does nothing.
void ManualFixDialog::build_rows_up_to(std::size_t count) {
    count = std::min(count, rows.size());
    while (built_ < count) build_row(built_++);
}

// Polls the view and starts itself again after each check, adding at most one batch per turn. With
// 25 rows built and the view's lower edge at 0.85 of the list, it builds up to 65. Once every row
// exists or the window is gone, the next call returns without a new timer.
void ManualFixDialog::watch_scroll() {
    if (built_ >= rows.size() || !win.exists()) return;
    // The view's lower edge near the end of what exists: the next rows are needed soon.
    if (scroll.view().second > 0.8) build_rows_up_to(built_ + MORE_ROWS);
    // The callback holds the shared state, not the dialog, since the dialog may be deleted during
    // the wait.
    win.interp().after(SCROLL_CHECK_MS, [state = preview_] {
        if (state->owner) state->owner->watch_scroll();
    });
}

// Makes a folder's frame and its bar. build_row calls this for the first row of the folder, when
// the frame is not valid yet; as rows come in list order, the folders also appear in theirs.
void ManualFixDialog::build_group(std::size_t g) {
    Group& group = groups[g];
    const std::string folder = group.folder;
    group.frame = Frame(scroll, {.fg_color = colors_.surface, .corner_radius = 8});
    group.frame.pack({.fill = Fill::X, .padx = 5, .pady = 10});
    Frame bar(group.frame, {.height = 40, .fg_color = colors_.accent, .corner_radius = 8});
    bar.pack({.fill = Fill::X});
    // Controls packed to the right fill the bar from its right edge inwards, so making "Apply to
    // all" first puts it outermost. Read from the left, the bar shows Use Mod, the entry, Apply to
    // all.
    group.apply_btn = Button(bar, ButtonOptions{.text = "Apply to all", .width = 80, .height = 25, .command = [this, folder] {
                                                    apply_folder_date(folder);
                                                }}.styled(BTN_SECONDARY));
    group.apply_btn.pack({.side = Side::Right, .padx = 10});
    group.entry = Entry(bar, {.width = 85, .height = 25, .placeholder_text = "YYYYMMDD", .textvariable = group.var});
    group.entry.pack({.side = Side::Right, .padx = 5});
    group.use_mod_btn = Button(bar, ButtonOptions{.text = "Use Mod", .width = 80, .height = 25, .command = [this, folder] {
                                                      apply_folder_modified_dates(folder);
                                                  }}.styled(BTN_SECONDARY));
    group.use_mod_btn.pack({.side = Side::Right, .padx = 15});
    ToolTip::attach(group.use_mod_btn,
                    "Applies the 'Date Modified' timestamp as the 'Create Date' for all files in this folder");
    // Packed after the controls, so that in a narrow window the folder name gives way, not them;
    // it takes all the room left, and its text is shortened to that room.
    const std::string shown = escape_controls(folder);
    group.label = Label(bar, {.text = shown, .font = {"Segoe UI", 12, BOLD}, .text_color = "#FFFFFF", .anchor = "w"});
    group.label.pack({.side = Side::Left, .fill = Fill::X, .expand = true, .padx = 10, .pady = 5});
    Label label = group.label;
    ToolTip::attach_when_cut(group.label, [label, shown] { return label.text() != shown ? shown : std::string(); });
    // Each resize shortens the full name again, not the text now shown, so a cut name grows back
    // when the window widens. The text is set only when it differs, because a new text can itself
    // cause another <Configure>.
    group.label.bind("<Configure>", [label, shown](const Event& e) mutable {
        const std::string text = fitted(label, shown, folder_tail(shown), e.width - px(4));
        if (text != label.text()) label.set_text(text);
    });
    // Tab goes through the bar from left to right, as it reads.
    group.use_mod_btn.lower();
    // Tab follows the stacking order, which at first is the order of creation: Apply to all,
    // entry, Use Mod. Lowering Use Mod and raising Apply to all turns it into Use Mod, entry,
    // Apply to all.
    group.apply_btn.raise();
    for (Widget* w : {static_cast<Widget*>(&group.use_mod_btn), static_cast<Widget*>(&group.entry),
                      static_cast<Widget*>(&group.apply_btn)})
        w->bind("<FocusIn>", [this, target = w->path()](const Event&) { scroll.see(target); });
}

// Gives row `i` its widgets. It has to run once per row and in order, which build_rows_up_to sees
// to. The file's modification date is read here and not in the constructor, so opening a long list
// touches only the files of the first batch.
void ManualFixDialog::build_row(std::size_t i) {
    Row& row = rows[i];
    Group& group = groups[row.group];
    if (!group.frame.valid()) build_group(row.group);
    row.mod = mod_date_of(row.path);

    row.frame = Frame(group.frame, {.fg_color = std::string(TRANSPARENT)});
    row.frame.pack({.fill = Fill::X, .padx = 10, .pady = 2});
    const std::string path = row.path;
    Frame right(row.frame, {.fg_color = std::string(TRANSPARENT)});
    right.pack({.side = Side::Right});
    row.mod_lbl = Label(right, {.text = "Mod: " + row.mod.disp, .font = {"Segoe UI", 11, NORMAL}, .text_color = "gray60"});
    row.mod_lbl.pack({.side = Side::Left, .padx = Pad(0, 10)});
    // The button applies the date its label shows, as read when the row was built. The folder's
    // Use Mod button reads the files again, so the two can differ if a file changed meanwhile.
    const std::string val = row.mod.val;
    row.use_mod_btn = Button(right, ButtonOptions{.text = "Use Mod", .width = 65, .height = 25, .command = [this, i, val] {
                                                      apply_single_date(i, val);
                                                  }}.styled(BTN_SECONDARY));
    row.use_mod_btn.pack({.side = Side::Left, .padx = Pad(0, 5)});
    ToolTip::attach(row.use_mod_btn, "Applies the 'Date Modified' timestamp as the 'Create Date' for this file");
    row.entry = Entry(right, {.width = 90, .height = 25, .placeholder_text = "YYYYMMDD"});
    // A folder button may have set this row's date before the entry existed; it was kept in
    // row.text and goes into the entry now.
    if (!row.text.empty()) row.entry.set(row.text);
    row.entry.pack({.side = Side::Left});
    // Packed after the right part, so that a long name gives way, not the date entry; the name
    // is shortened to the room it gets, keeping its extension.
    const std::string full_name = row_file_name(path);
    row.name_btn = Button(row.frame, {.text = full_name,
                                      .fg_color = std::string(TRANSPARENT),
                                      .hover_color = colors_.bg,
                                      .text_color = colors_.text,
                                      .anchor = "w",
                                      .command = [this, path] { show_preview(path); }});
    row.name_btn.pack({.side = Side::Left, .fill = Fill::X, .expand = true});
    Button name_btn = row.name_btn;
    // Only a name shown cut has a tooltip; under a folder's last row it would cover the next
    // folder's bar, so there it opens above the row.
    ToolTip::attach_when_cut(
        row.name_btn, [name_btn, full_name] { return name_btn.text() != full_name ? full_name : std::string(); },
        i == group.rows.back());
    // Same as for the folder label: always cut from the full name. At a scale of 1, a button 300
    // pixels wide leaves 280 for the text.
    row.name_btn.bind("<Configure>", [name_btn, full_name](const Event& e) mutable {
        const std::string text = fitted(name_btn, full_name, extension_tail(full_name), e.width - 2 * px(NAME_PADDING));
        if (text != name_btn.text()) name_btn.set_text(text);
    });
    // Tab goes through the row from left to right, and the list follows it, building the rows
    // below before Tab needs them.
    row.name_btn.lower();
    for (Widget* w : {static_cast<Widget*>(&row.name_btn), static_cast<Widget*>(&row.use_mod_btn),
                      static_cast<Widget*>(&row.entry)})
        w->bind("<FocusIn>", [this, target = w->path(), i](const Event&) { on_row_focus(target, i); });
}

// Builds ahead, then scrolls. With 25 rows built, focus on row 21 builds nothing (21 + 3 is below
// 25), while row 22 builds up to 62. Building comes first because the next folder's bar, looked
// for below, may only exist afterwards.
void ManualFixDialog::on_row_focus(const std::string& target, std::size_t row) {
    if (row + AHEAD_ROWS >= built_) build_rows_up_to(row + MORE_ROWS);
    // Tab passes over controls that are out of view: from a folder's last row it can go on
    // only once the next folder's bar is in view too.
    const std::size_t g = rows[row].group;
    if (row == groups[g].rows.back() && g + 1 < groups.size() && groups[g + 1].use_mod_btn.valid())
        scroll.see(groups[g + 1].use_mod_btn.path());
    // Scrolled to last, so that the focused control wins if it and the next bar do not fit in the
    // view together.
    scroll.see(target);
}

// The entry comes first once it exists: what the user types goes there and is not copied back to
// row.text.
std::string ManualFixDialog::entry_text(const std::string& path) const {
    auto it = row_of_.find(path);
    if (it == row_of_.end()) return "";
    const Row& row = rows[it->second];
    return row.entry.valid() ? row.entry.get() : row.text;
}

// Writes both places, so a row not built yet still takes the date and shows it when build_row
// reaches it. An unlisted path is ignored.
void ManualFixDialog::set_entry_text(const std::string& path, const std::string& text) {
    auto it = row_of_.find(path);
    if (it == row_of_.end()) return;
    Row& row = rows[it->second];
    row.text = text;
    if (row.entry.valid()) row.entry.set(text);
}

// Null for an unknown folder. The pointer stays good because groups does not grow after the
// constructor.
const ManualFixDialog::Group* ManualFixDialog::group_of(const std::string& folder) const {
    for (const auto& g : groups)
        if (g.folder == folder) return &g;
    return nullptr;
}

// Replaces dates already typed in the folder's rows, built or not. The text is not checked here; a
// wrong one is reported for each file when on_process runs.
void ManualFixDialog::apply_folder_date(const std::string& folder) {
    const Group* g = group_of(folder);
    if (!g) return;
    const std::string text = g->var.get();
    if (text.empty()) return;
    for (std::size_t i : g->rows) set_entry_text(rows[i].path, text);
}

// An empty `val` means that the file has no modification date; returning here keeps whatever the
// entry already holds.
void ManualFixDialog::apply_single_date(std::size_t row, const std::string& val) {
    if (val.empty() || row >= rows.size()) return;
    set_entry_text(rows[row].path, val);
}

// Reads every file again instead of using row.mod, which is still empty for rows without widgets.
void ManualFixDialog::apply_folder_modified_dates(const std::string& folder) {
    const Group* g = group_of(folder);
    if (!g) return;
    for (std::size_t i : g->rows) apply_single_date(i, mod_date_of(rows[i].path).val);
}

// Makes a new label each time, so no picture, colour or font of the earlier preview carries over
// into the next.
void ManualFixDialog::set_preview(const LabelOptions& o) {
    if (preview_lbl.valid()) preview_lbl.destroy();
    preview_lbl = Label(preview_frame, o);
    preview_lbl.pack({.expand = true});
}

// Puts the message over a black square of the preview's size. If the picture cannot be decoded or
// loaded, the message appears alone in gray, which stays readable on the column's own colour.
void ManualFixDialog::show_fallback_image(const std::string& msg) {
    const Font font{"Segoe UI", 16, BOLD};
    std::shared_ptr<tk::Photo> black;
    if (auto png = base64_decode(BLACK_B64))
        black = tk::Photo::from_encoded(win.interp(), *png, px(PREVIEW_SIZE), px(PREVIEW_SIZE));
    if (black)
        set_preview({.text = msg, .font = font, .text_color = "white", .image = black, .compound = "center"});
    else
        set_preview({.text = msg, .font = font, .text_color = "gray60"});
}

// Tells three results apart: a picture is shown; neither picture nor error means that no preview
// exists; anything else is logged as an error. A picture that Tk cannot turn into a photo has an
// empty error text, hence the substitute text in the log line.
void ManualFixDialog::show_picture(const PreviewPicture& pic) {
    if (!win.exists()) return;
    std::shared_ptr<tk::Photo> photo;
    // Already fitted inside the square, with the picture's own shape.
    if (pic.image) photo = tk::Photo::from_image(win.interp(), *pic.image);
    if (photo) {
        set_preview({.text = "", .text_color = "gray60", .image = photo, .compound = "top"});
        return;
    }
    if (pic.error.empty() && !pic.image) {
        show_fallback_image("Preview Not Available");
        return;
    }
    log::logger().error("Preview Error: " + (pic.error.empty() ? std::string("the picture cannot be shown") : pic.error));
    show_fallback_image("Preview Error");
}

void ManualFixDialog::show_preview(const std::string& filepath) {
    // Counted before the kind is checked, so that a click on a file without a preview also cancels
    // a picture still being made for another file.
    const std::uint64_t request = ++preview_->request;
    const PreviewKind kind = preview_kind(filepath);
    if (kind == PreviewKind::None) {
        show_fallback_image("Preview Not Available");
        return;
    }
    // Until the picture is ready the column says whose it will be: the earlier picture must
    // not stand for this file meanwhile.
    const std::string name = row_file_name(filepath);
    set_preview({.text = name, .text_color = colors_.text, .justify = "center"});
    // The label is created with the full name first, because fitted needs an existing widget for
    // its font. The name gets 305 of the 325 units.
    preview_lbl.set_text(fitted(preview_lbl, name, extension_tail(name), px(PREVIEW_SIZE - 20)) +
                         "\n\n" + LOADING_PREVIEW);
    // Sizes and settings are read here, on the GUI thread, and copied into the work; the thread
    // then uses nothing of the dialog, which may be gone before it finishes.
    const int size = px(PREVIEW_SIZE);
    std::weak_ptr<PreviewState> weak = preview_;
    auto work = [weak, request, kind, filepath, size, ffmpeg = ffmpeg_path, timeout = preview_timeout] {
        PreviewPicture pic;
        try {
            pic = kind == PreviewKind::Photo ? photo_preview(filepath, size, size)
                                             : video_preview(ffmpeg, filepath, size, size, timeout);
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole program, so it travels
            // back as the picture's error text instead.
            pic = {std::nullopt, e.what()};
        } catch (...) {
            pic = {std::nullopt, "unknown error"};
        }
        tk::post_to_gui([weak, request, pic = std::move(pic)] {
            auto state = weak.lock();
            // Dropped when the state is gone, the dialog is gone or a newer request was made.
            if (!state || !state->owner || state->request != request) return;
            state->owner->show_picture(pic);
        });
    };
    try {
        // Detached, so neither a new click nor closing the dialog waits for a slow file. Starting
        // a thread can itself throw, which the handler below shows as a preview error.
        std::thread(std::move(work)).detach();
    } catch (const std::exception& e) {
        log::logger().error(std::string("Preview Error: ") + e.what());
        show_fallback_image("Preview Error");
    }
}

// Any invalid date stops here with a warning and the window stays open. With 5 copies, 3 valid, 1
// invalid and 1 empty, only the warning appears; once the invalid one is corrected, 4 of 5 are
// valid and the question about the remaining file follows.
void ManualFixDialog::on_process() {
    std::vector<std::pair<std::string, std::string>> typed;
    typed.reserve(rows.size());
    for (const auto& row : rows) typed.emplace_back(row.path, entry_text(row.path));
    DateCheck check = check_dates(typed);
    if (!check.invalid_names.empty()) {
        tk::show_warning("Zelvorant: DateFix Warning - Invalid Dates", invalid_dates_message(check.invalid_names),
                         win.path());
        return;
    }
    // No invalid entry is left at this point, so a shortfall can only come from empty ones.
    if (check.valid.size() < rows.size() &&
        !tk::ask_yes_no("Zelvorant: DateFix Warning - Missing Dates",
                        "You haven't entered a 'Create Date' for all files. Skip manual repairs for the remaining "
                        "files? If you do, those files may appear out of order in your phone's gallery.",
                        win.path()))
        return;
    // Stored before the window is destroyed, since its end is what lets the waiting caller go on
    // and read the dates.
    result_data = std::move(check.valid);
    win.destroy();
}

// Invalid texts count too, as they would be lost just the same: "20240105", "abc" and a blank
// entry give 2. Dates filled in by the buttons are not told apart from typed ones.
std::size_t ManualFixDialog::typed_dates() const {
    std::vector<std::pair<std::string, std::string>> typed;
    typed.reserve(rows.size());
    for (const auto& row : rows) typed.emplace_back(row.path, entry_text(row.path));
    const DateCheck check = check_dates(typed);
    return check.valid.size() + check.invalid_names.size();
}

// With nothing typed it closes without a question. Otherwise No is the default answer, so a hasty
// Enter keeps the dates.
void ManualFixDialog::on_close() {
    const std::size_t typed = typed_dates();
    if (typed > 0 && !tk::ask_yes_no("Zelvorant: DateFix Warning - Discard Dates",
                                     "Discard the " + dates_count(typed) + " you typed?", win.path(),
                                     tk::QuestionIcon::Warning, tk::DefaultAnswer::No))
        return;
    result_data.clear();
    win.destroy();
}

// Unlike on_close it always asks, even with nothing typed, because going on without dates affects
// every listed file.
void ManualFixDialog::on_skip() {
    const char* const gallery = "\nIf you do, some files may appear out of order in your phone's gallery.";
    const std::size_t typed = typed_dates();
    // With dates typed, skipping throws them away: the question says so, and its safe answer
    // keeps them.
    const bool skip =
        typed == 0 ? tk::ask_yes_no("Zelvorant: DateFix Warning - Skip Manual",
                                    std::string("Are you sure you want to skip manual repairs?") + gallery, win.path())
                   : tk::ask_yes_no("Zelvorant: DateFix Warning - Skip Manual",
                                    "Skip manual repairs and discard the " + dates_count(typed) + " you typed?" + gallery,
                                    win.path(), tk::QuestionIcon::Warning, tk::DefaultAnswer::No);
    if (!skip) return;
    result_data.clear();
    win.destroy();
}

}  // namespace zelvo::ui
