#include "ui/selection/file_system_tree.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "base/helpers.h"
#include "platform/platform.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "ui/selection/folder_listing.h"
#include "ui/shell/tooltip.h"
#include "ui/shell/zelvorant_app.h"
#include "ui/widgets/theme.h"

namespace zelvo::ui {

namespace {

constexpr int FONT_SIZE = 11;
constexpr int ROW_EXTRA = 3;
constexpr int INDENT = 15;
constexpr int INDICATOR = 12;

// Both trees share the one "Treeview" style; each sets the same values when it is built.
void style_trees(tk::Interp& in, const Palette& colors) {
    const double f = widget_scaling();
    tk::Obj font = tk::font_obj(in, {"Segoe UI", FONT_SIZE}, f);
    const int rowheight = tk::font_metrics(in, font).linespace + static_cast<int>(ROW_EXTRA * f);
    configure_style(in, "Treeview",
                    {{"-background", colors.surface},
                     {"-foreground", colors.text},
                     {"-fieldbackground", colors.surface},
                     {"-borderwidth", "0"},
                     {"-font", font.str()},
                     {"-rowheight", std::to_string(rowheight)},
                     {"-indent", std::to_string(static_cast<int>(INDENT * f))}});
    map_style(in, "Treeview", "-background", {{"selected", colors.accent}});
    map_style(in, "Treeview", "-foreground", {{"selected", "white"}});
    // The row that has the keyboard focus gets a ring around its name (the theme draws none),
    // and the expand triangles grow with the rest of the tree.
    in.call({"ttk::style", "layout", "Item",
             tk::Obj::list({"Treeitem.padding", "-sticky", "nswe", "-children",
                            tk::Obj::list({"Treeitem.indicator", "-side", "left", "-sticky", "", "Treeitem.image",
                                           "-side", "left", "-sticky", "", "Treeitem.focus", "-side", "left",
                                           "-sticky", "nswe", "-children",
                                           tk::Obj::list({"Treeitem.text", "-side", "left", "-sticky", "nswe"})})})});
    const auto scaled = [f](int v) { return std::to_string(std::max(1, static_cast<int>(v * f))); };
    configure_style(in, "Item",
                    {{"-indicatorsize", scaled(INDICATOR)},
                     {"-indicatormargins", scaled(2) + " " + scaled(2) + " " + scaled(4) + " " + scaled(2)},
                     {"-focuscolor", colors.text},
                     {"-focusthickness", scaled(1)}});
}

}  // namespace

FileSystemTree::FileSystemTree(const Widget& parent, ZelvorantApp& app, const std::string& selectmode)
    : controller(&app) {
    tk::Interp& in = app.interp();
    style_trees(in, app.colors);
    tree = TreeView(parent, {.show = "tree", .selectmode = selectmode});
    tree.pack({.side = Side::Left, .fill = Fill::Both, .expand = true});
    scrollbar = ScrollBar(parent, {});
    scrollbar.pack({.side = Side::Right, .fill = Fill::Y});
    scrollbar.attach(tree);
    tree.bind("<<TreeviewOpen>>", [this](const Event& e) { on_open(e); });
    // Tk does not open a row without children; a folder listed without sub-folders may have
    // some by now, so Return, Space and a double-click read it all the same. Tk's own binding, which
    // runs next, then finds children and opens the row.
    auto open_leaf = [this](const Event& e) {
        const std::string item = tree.focus_item();
        if (item.empty() || !tree.children(item).empty()) return;
        on_open(e);
    };
    tree.bind("<Return>", open_leaf);
    tree.bind("<space>", open_leaf);
    // A click that follows an ignored one is a click of its own, not the second of a double-click.
    tree.bind_or_stop("<Double-Button-1>", [this](const Event& e) {
        if (!last_click_ignored_) return false;
        last_click_ignored_ = false;
        controller->interp().call({"ttk::treeview::Press", tree.path(), e.x, e.y});
        return true;
    });
    tree.bind("<Double-Button-1>", open_leaf);
    // Tk's arrow keys move from the row that has the focus and do nothing while no row has it:
    // reached by Tab, the tree gives it to its first row so that the keyboard alone can browse.
    tree.bind("<FocusIn>", [this](const Event&) {
        refresh_open_rows(pointer_in_tree());
        if (!tree.focus_item().empty()) return;
        const auto rows = tree.children("");
        if (!rows.empty()) tree.set_focus_item(rows.front());
    });
    tree.bind("<Enter>", [this](const Event& e) { refresh_open_rows(std::make_pair(e.x, e.y)); });
    // The room that held the rows in place served the pointer; without it the view is the
    // tree's own again. (The pointer may be over a row's name tip, still inside the tree.)
    tree.bind("<Leave>", [this](const Event&) {
        if (!pointer_in_tree()) set_room(0, 0);
    });
    // What the user does to move the view is handled by Tk first (a tag after the tree's and the
    // bar's class), then by the tree: the room held for the pointer's row goes, and a row opened
    // by the keyboard scrolls its folders into view.
    const std::string tree_tag = "ZelvoTreeAfterTk" + tree.path(), bar_tag = "ZelvoBarAfterTk" + tree.path();
    in.call({"bindtags", tree.path(), tk::Obj::list({tree.path(), "Treeview", tree_tag, ".", "all"})});
    in.call({"bindtags", scrollbar.path(), tk::Obj::list({scrollbar.path(), "TScrollbar", bar_tag, ".", "all"})});
    const auto hand_over = [&](const std::string& tag, const char* sequence, const char* virtual_event) {
        in.call({"bind", tag, sequence, tk::Obj::list({"event", "generate", tree.path(), virtual_event})});
    };
    for (const char* sequence : {"<Button-4>", "<Button-5>", "<MouseWheel>"}) {
        hand_over(tree_tag, sequence, "<<ZelvoViewMovedByUser>>");
        hand_over(bar_tag, sequence, "<<ZelvoViewMovedByUser>>");
    }
    hand_over(bar_tag, "<ButtonPress-1>", "<<ZelvoViewMovedByUser>>");
    hand_over(tree_tag, "<KeyPress>", "<<ZelvoViewMovedByUser>>");
    hand_over(tree_tag, "<ButtonPress-1>", "<<ZelvoRowsClicked>>");
    for (const char* key : {"<KeyPress-Return>", "<KeyPress-KP_Enter>", "<KeyPress-space>", "<KeyPress-Right>"})
        hand_over(tree_tag, key, "<<ZelvoOpenedByKey>>");
    tree.bind("<<ZelvoViewMovedByUser>>", [this](const Event&) { release_room(); });
    // A click keeps the room while the view stays: the row under the pointer is the one clicked.
    tree.bind("<<ZelvoRowsClicked>>", [this](const Event&) {
        if (first_in_view(shown_rows().size()) != held_first_) release_room();
    });
    tree.bind("<<ZelvoOpenedByKey>>", [this](const Event&) {
        release_room();
        show_opened_folders();
    });
    name_tip = ToolTip::attach_rows(tree, [this](int x, int y) { return name_tip_row(x, y); });
    // After the tip's own handler: a click it stops would still close the tip.
    tree.bind_or_stop("<ButtonPress-1>", [this](const Event& e) { return click_on_changed_row(e.x, e.y); });
    requested_rows_ = in.call({tree.path(), "cget", "-height"}).value.as_int().value_or(0);
    populate_drives();
}

void FileSystemTree::populate_drives() {
    for (const auto& item : tree.children("")) tree.delete_item(item);
    const auto& lister = controller->options().list_drives;
    if (!lister) return;
    for (const auto& drive : lister()) {
        // A network root is not asked whether it exists: a dead server would hang the window.
        std::error_code ec;
        if (!drive.network && !std::filesystem::exists(drive.path, ec)) continue;
        std::string row = tree.insert("", escape_controls(drive.path), {drive.path});
        tree.insert(row, "loading...", {PLACEHOLDER_VALUE});
    }
}

void FileSystemTree::on_open(const Event&) {
    const std::string item = tree.focus_item();
    if (item.empty()) return;
    const std::string path = path_value(item);
    if (!is_folder_value(path)) return;
    tree.delete_children(item);
    FolderListing listing = list_sub_folders(path, platform::pseudo_file_system_mounts());
    if (!listing.readable) {
        tree.insert(item, "[Access Denied]", {""});
        return;
    }
    for (const auto& sub : listing.folders) {
        std::string row = tree.insert(item, escape_controls(sub.name), {sub.path});
        if (sub.has_sub_folders) tree.insert(row, "loading...", {PLACEHOLDER_VALUE});
    }
    if (listing.folders.empty()) tree.insert(item, "[Empty]", {""});
}

void FileSystemTree::refresh_open_rows(std::optional<std::pair<int, int>> pointer) {
    const std::vector<ViewPlace> places = view_places(pointer);
    if (pointer) remember_shown_rows();
    for (const auto& row : tree.children("")) refresh_row(row);
    keep_view(places, pointer.has_value());
}

void FileSystemTree::remember_shown_rows() {
    ShownBefore& before = *shown_before_;
    // A refresh not drawn yet leaves on the screen what was there before it.
    if (before.pending) return;
    before.rows.clear();
    tk::Interp& in = controller->interp();
    const std::vector<std::string> rows = shown_rows();
    for (std::size_t i = static_cast<std::size_t>(std::max(0L, first_in_view(rows.size()))); i < rows.size(); ++i) {
        const auto box = in.call({tree.path(), "bbox", rows[i]}).value.elements();
        if (box.size() != 4) break;
        const int top = static_cast<int>(box[1].as_int().value_or(0));
        before.rows.push_back({top, top + static_cast<int>(box[3].as_int().value_or(0)), path_value(rows[i])});
    }
    // Tk draws the changed rows once the loop goes idle; a click still waiting until then was
    // made on the rows as they were.
    before.pending = true;
    in.after_idle([shown = shown_before_] {
        shown->pending = false;
    });
}

bool FileSystemTree::click_on_changed_row(int x, int y) {
    last_click_ignored_ = false;
    const ShownBefore& before = *shown_before_;
    if (!before.pending) return false;
    const std::string now = controller->interp().text(tree.path(), "identify", "item", x, y);
    if (now.empty()) return false;
    const auto seen = std::find_if(before.rows.begin(), before.rows.end(),
                                   [y](const ShownBefore::Row& r) { return y >= r.top && y < r.bottom; });
    last_click_ignored_ = seen == before.rows.end() || seen->value != path_value(now);
    return last_click_ignored_;
}

std::vector<std::string> FileSystemTree::shown_rows() const {
    std::vector<std::string> out;
    std::vector<std::string> below = tree.children("");
    // Depth first, each row followed by what it shows below it.
    std::vector<std::pair<std::vector<std::string>, std::size_t>> stack{{std::move(below), 0}};
    while (!stack.empty()) {
        auto& [rows, next] = stack.back();
        if (next == rows.size()) {
            stack.pop_back();
            continue;
        }
        const std::string row = rows[next++];
        out.push_back(row);
        if (tree.is_open(row)) stack.push_back({tree.children(row), 0});
    }
    return out;
}

long FileSystemTree::first_in_view(std::size_t total) const {
    // Tk keeps the view as the index of its first row and gives it back as that index's
    // fraction of the rows shown.
    const auto view = controller->interp().call({tree.path(), "yview"}).value.elements();
    if (view.empty()) return 0;
    return std::lround(view.front().as_double().value_or(0) * static_cast<double>(total));
}

std::optional<std::pair<int, int>> FileSystemTree::pointer_in_tree() const {
    tk::Interp& in = controller->interp();
    const auto at = in.call({"winfo", "pointerxy", tree.path()}).value.elements();
    if (at.size() != 2) return std::nullopt;
    const int x = static_cast<int>(at[0].as_int().value_or(-1)) - tree.root_x();
    const int y = static_cast<int>(at[1].as_int().value_or(-1)) - tree.root_y();
    if (x < 0 || y < 0 || x >= tree.width() || y >= tree.height()) return std::nullopt;
    return std::make_pair(x, y);
}

std::vector<FileSystemTree::ViewPlace> FileSystemTree::view_places(std::optional<std::pair<int, int>> pointer) const {
    const std::vector<std::string> rows = shown_rows();
    const long first = first_in_view(rows.size());
    std::vector<ViewPlace> places;
    if (pointer) {
        tk::Interp& in = controller->interp();
        const std::string under = in.text(tree.path(), "identify", "item", pointer->first, pointer->second);
        const auto at = std::find(rows.begin(), rows.end(), under);
        if (!under.empty() && at != rows.end())
            places.push_back({under, static_cast<long>(at - rows.begin()) - first + room_top_});
    }
    // Should that row go, the next row in view that stays takes its part.
    const auto view = controller->interp().call({tree.path(), "yview"}).value.elements();
    const double last_fraction = view.size() == 2 ? view[1].as_double().value_or(1) : 1;
    const long last = std::lround(last_fraction * static_cast<double>(rows.size()));
    for (long i = std::max(0L, first); i < last && i < static_cast<long>(rows.size()); ++i)
        places.push_back({rows[static_cast<std::size_t>(i)], i - first + room_top_});
    return places;
}

void FileSystemTree::scroll_to_line(long index, long line, std::size_t total) {
    const long wanted = std::max(0L, index - line);
    const long now = first_in_view(total);
    if (wanted != now) controller->interp().call({tree.path(), "yview", "scroll", wanted - now, "units"});
}

void FileSystemTree::set_room(long top, long bottom) {
    if (top == room_top_ && bottom == room_bottom_) return;
    tk::Interp& in = controller->interp();
    const long row_h = in.call({"ttk::style", "lookup", "Treeview", "-rowheight"}).value.as_int().value_or(0);
    if (row_h <= 0) return;
    room_top_ = top;
    room_bottom_ = bottom;
    // Asking for as many pixels as before keeps the page's layout as it is.
    in.call({tree.path(), "configure", "-padding", tk::Obj::list({0, top * row_h, 0, bottom * row_h}), "-height",
             std::max(0L, requested_rows_ - top - bottom)});
    // Asking for the view lays the rows out anew at once: a click already waiting finds them
    // where they are drawn.
    in.call({tree.path(), "yview"});
}

void FileSystemTree::keep_view(const std::vector<ViewPlace>& places, bool hold) {
    set_room(0, 0);
    if (places.empty()) return;
    const std::vector<std::string> rows = shown_rows();
    for (const auto& place : places) {
        const auto at = std::find(rows.begin(), rows.end(), place.item);
        if (at == rows.end()) continue;
        const long index = static_cast<long>(at - rows.begin());
        scroll_to_line(index, place.line, rows.size());
        if (!hold) return;
        // The tree does not scroll above its first row nor past its last: where the row would
        // have to go there, empty room above the rows, or below them, makes up the difference.
        const long wanted_first = index - place.line;
        if (wanted_first < 0) {
            set_room(-wanted_first, 0);
            held_first_ = first_in_view(rows.size());
            return;
        }
        tk::Interp& in = controller->interp();
        const long first = first_in_view(rows.size());
        if (first == wanted_first) return;
        const auto box = in.call({tree.path(), "bbox", rows[static_cast<std::size_t>(first)]}).value.elements();
        const long row_h = in.call({"ttk::style", "lookup", "Treeview", "-rowheight"}).value.as_int().value_or(0);
        if (box.size() != 4 || row_h <= 0) return;
        // The border below the rows is as wide as the one above them.
        const long border = box[1].as_int().value_or(0);
        const long lines = (tree.height() - 2 * border) / row_h;
        // With b rows of room below, the view goes down to rows.size() - (lines - b).
        set_room(0, std::max(0L, wanted_first - (static_cast<long>(rows.size()) - lines)));
        scroll_to_line(index, place.line, rows.size());
        held_first_ = first_in_view(rows.size());
        return;
    }
}

void FileSystemTree::release_room() {
    if (room_top_ == 0 && room_bottom_ == 0) return;
    // The first row in view stays first: the room fills with the rows that belong there.
    set_room(0, 0);
}

void FileSystemTree::show_opened_folders() {
    const std::string item = tree.focus_item();
    if (item.empty() || !tree.is_open(item)) return;
    const auto below = tree.children(item);
    if (below.empty()) return;
    // As many of its folders as the view holds, the row itself staying in view.
    tree.see(below.back());
    tree.see(item);
}

void FileSystemTree::refresh_row(const std::string& item) {
    // A closed row is read afresh when it is opened.
    if (!tree.is_open(item)) return;
    const std::string path = path_value(item);
    if (!is_folder_value(path)) return;
    FolderListing listing = list_sub_folders(path, platform::pseudo_file_system_mounts());
    const auto rows = tree.children(item);
    if (!listing.readable) {
        if (rows.size() == 1 && tree.text(rows.front()) == "[Access Denied]") return;
        tree.delete_children(item);
        tree.insert(item, "[Access Denied]", {""});
        return;
    }
    // Rows of folders still there are kept as they are (open, selected); the rest go.
    std::map<std::string, std::string> kept;
    for (const auto& row : rows) {
        const std::string value = path_value(row);
        const bool listed = std::any_of(listing.folders.begin(), listing.folders.end(),
                                        [&](const SubFolder& sub) { return sub.path == value; });
        if (listed && is_folder_value(value))
            kept.emplace(value, row);
        else
            tree.delete_item(row);
    }
    // Both are in the listing's order, so a new row goes in at its place in the listing.
    int index = 0;
    for (const auto& sub : listing.folders) {
        auto found = kept.find(sub.path);
        if (found == kept.end()) {
            std::string row = tree.insert(item, escape_controls(sub.name), {sub.path}, false, index);
            if (sub.has_sub_folders) tree.insert(row, "loading...", {PLACEHOLDER_VALUE});
        } else if (tree.is_open(found->second)) {
            refresh_row(found->second);
        } else {
            const auto below = tree.children(found->second);
            const bool only_placeholder = below.size() == 1 && path_value(below.front()) == PLACEHOLDER_VALUE;
            if (below.empty() && sub.has_sub_folders)
                tree.insert(found->second, "loading...", {PLACEHOLDER_VALUE});
            else if (only_placeholder && !sub.has_sub_folders)
                tree.delete_children(found->second);
        }
        ++index;
    }
    if (listing.folders.empty()) tree.insert(item, "[Empty]", {""});
}

std::optional<TipRow> FileSystemTree::name_tip_row(int x, int y) const {
    tk::Interp& in = controller->interp();
    const std::string item = in.text(tree.path(), "identify", "item", x, y);
    if (item.empty()) return std::nullopt;
    const auto box = in.call({tree.path(), "bbox", item}).value.elements();
    if (box.size() != 4) return std::nullopt;
    const int cell_x = box[0].as_int().value_or(0), cell_y = box[1].as_int().value_or(0);
    const int cell_w = box[2].as_int().value_or(0), cell_h = box[3].as_int().value_or(0);
    int depth = 0;
    for (std::string p = tree.parent(item); !p.empty(); p = tree.parent(p)) ++depth;
    // The name starts after the row's indent and its expander's room (as the tree's style sets them).
    const double f = widget_scaling();
    const int text_x = cell_x + depth * static_cast<int>(INDENT * f) +
                       static_cast<int>((INDICATOR + 2 + 4) * f) + static_cast<int>(2 * f);
    const std::string name = tree.text(item);
    const tk::Obj font = tk::font_obj(in, {"Segoe UI", FONT_SIZE}, f);
    const bool cut = text_x + tk::measure_text(in, font, name) > cell_x + cell_w;
    return TipRow{item, cut ? name : "", tree.root_x() + text_x, tree.root_y() + cell_y,
                  tree.root_y() + cell_y + cell_h};
}

std::string FileSystemTree::path_value(const std::string& item) const {
    auto values = tree.values(item);
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> FileSystemTree::selected_values() const {
    std::vector<std::string> out;
    for (const auto& item : tree.selection()) out.push_back(path_value(item));
    return out;
}

}  // namespace zelvo::ui
