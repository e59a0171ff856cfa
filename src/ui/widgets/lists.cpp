/*
 * Backs the tree view and the list box with two copies of their content: Tk holds the display
 * text, and an object attached to the window state holds the strings as given. Text and values are
 * read from the C++ copy, while tree structure, open state, selection and focus are asked of Tk.
 * Calls that add, retext or remove rows therefore touch both copies. The constructors throw when
 * Tk refuses the widget, and the reading calls give an empty, false or zero result once the window
 * is gone.
 */
#include "ui/widgets/lists.h"

#include "ui/widgets/detail.h"

#include <map>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

// ---- Tree view ---------------------------------------------------------------------------

namespace {

// Rows are known to Tk by ids of ours; their texts and values as given stay here.
struct TreeKind {
    // What the caller passed in, before it was turned into display text.
    struct Row {
        std::string text;
        std::vector<std::string> values;
    };
    std::map<std::string, Row> rows;
    // Counts up and is never reset, so a deleted row's id does not come back in the same tree and
    // an id held too long cannot name a newer row.
    std::uint64_t next = 1;
};

std::vector<std::string> strings(const Obj& list) {
    std::vector<std::string> out;
    for (const Obj& o : list.elements()) out.push_back(o.str());
    return out;
}

// Drops the item and its descendants from the C++ copy, deepest first. The descendants are found
// by asking Tk, so this has to run before Tk deletes the item; afterwards their entries would stay
// in the map for good.
void forget_rows(tk::Interp& in, const std::string& tree, TreeKind& k, const std::string& item) {
    for (const std::string& c : strings(in.call({tree, "children", item}).value)) forget_rows(in, tree, k, c);
    k.rows.erase(item);
}

}  // namespace

TreeView::TreeView(const Widget& parent, const TreeViewOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string path = detail::child_path(parent);
    std::vector<Obj> cols;
    for (const auto& c : o.columns) cols.emplace_back(c);
    std::vector<Obj> w{"ttk::treeview", path, "-columns", Obj::list(cols), "-show", o.show, "-selectmode", o.selectmode,
                       "-height", o.height};
    // The option is left out when no style is given, so ttk falls back to its own default style.
    if (!o.style.empty()) w.insert(w.end(), {"-style", o.style});
    auto r = in.call(w);
    if (!r.ok) throw std::runtime_error("cannot create tree view: " + r.text());
    s_ = detail::register_window(in, path, detail::parent_surface(parent));
    s_->kind = std::make_shared<TreeKind>();
}

// Returns the new row's id, or an empty string when the window is gone or Tk refuses the row, for
// instance because the parent item does not exist. A refused row still uses up its number.
std::string TreeView::insert(const std::string& parent_item, const std::string& text,
                             const std::vector<std::string>& values, bool open, int index) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {};
    auto* k = s_->kind_as<TreeKind>();
    std::string id = "row" + std::to_string(k->next++);
    std::vector<Obj> shown;
    for (const auto& v : values) shown.emplace_back(detail::shown(v));
    auto r = in->call({s_->path, "insert", parent_item, index < 0 ? Obj("end") : Obj(index), "-id", id, "-text",
                       detail::shown(text), "-values", Obj::list(shown), "-open", Obj::boolean(open)});
    if (!r.ok) return {};
    // Recorded only after Tk has accepted the row, so a failed insert leaves no entry without a
    // row behind it.
    k->rows[id] = {text, values};
    return id;
}

void TreeView::delete_item(const std::string& item) {
    LIVE(in);
    forget_rows(*in, s_->path, *s_->kind_as<TreeKind>(), item);
    // ttk expects a list of items here; wrapping the id keeps it a single element whatever
    // characters it holds.
    in->call({s_->path, "delete", Obj::list({item})});
}

// Empties the item but keeps the item itself. The child ids are read once, up front, and serve
// both the cleanup of the C++ copy and the single delete call.
void TreeView::delete_children(const std::string& item) {
    LIVE(in);
    auto children = strings(in->call({s_->path, "children", item}).value);
    for (const auto& c : children) forget_rows(*in, s_->path, *s_->kind_as<TreeKind>(), c);
    std::vector<Obj> ids(children.begin(), children.end());
    if (!ids.empty()) in->call({s_->path, "delete", Obj::list(ids)});
}

std::vector<std::string> TreeView::children(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? strings(in->call({s_->path, "children", item}).value) : std::vector<std::string>{};
}

// A top-level row has the empty root item as its parent, so an empty result does not by itself
// mean that the row is missing.
std::string TreeView::parent(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->text(s_->path, "parent", item) : std::string();
}

bool TreeView::exists(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    auto r = in->call({s_->path, "exists", item});
    return r.ok && r.value.as_bool().value_or(false);
}

// Answers from the C++ copy, since Tk holds only the display form. An unknown id gives an empty
// string, the same as a row with no text.
std::string TreeView::text(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {};
    auto* k = s_->kind_as<TreeKind>();
    auto it = k->rows.find(item);
    return it == k->rows.end() ? std::string() : it->second.text;
}

std::vector<std::string> TreeView::values(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {};
    auto* k = s_->kind_as<TreeKind>();
    auto it = k->rows.find(item);
    return it == k->rows.end() ? std::vector<std::string>{} : it->second.values;
}

void TreeView::set_text(const std::string& item, const std::string& text) {
    LIVE(in);
    auto* k = s_->kind_as<TreeKind>();
    auto it = k->rows.find(item);
    // An unknown id is ignored before either copy is touched, so the two cannot drift apart.
    if (it == k->rows.end()) return;
    it->second.text = text;
    in->call({s_->path, "item", item, "-text", detail::shown(text)});
}

void TreeView::set_open(const std::string& item, bool open) {
    LIVE(in);
    in->call({s_->path, "item", item, "-open", Obj::boolean(open)});
}

// Reports the row's own flag: a row can be open and still out of sight under a closed ancestor.
bool TreeView::is_open(const std::string& item) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    auto r = in->call({s_->path, "item", item, "-open"});
    return r.ok && r.value.as_bool().value_or(false);
}

std::vector<std::string> TreeView::selection() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? strings(in->call({s_->path, "selection"}).value) : std::vector<std::string>{};
}

// Replaces the whole selection; an empty list clears it.
void TreeView::selection_set(const std::vector<std::string>& items) {
    LIVE(in);
    std::vector<Obj> ids(items.begin(), items.end());
    in->call({s_->path, "selection", "set", Obj::list(ids)});
}

std::string TreeView::focus_item() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->text(s_->path, "focus") : std::string();
}

void TreeView::set_focus_item(const std::string& item) {
    LIVE(in);
    in->call({s_->path, "focus", item});
}

// ttk opens the item's closed ancestors as well as scrolling, so this can change what is_open()
// reports for them.
void TreeView::see(const std::string& item) {
    LIVE(in);
    in->call({s_->path, "see", item});
}

// The column may also be "#0", ttk's name for the tree column itself.
void TreeView::heading(const std::string& column, const std::string& text) {
    LIVE(in);
    in->call({s_->path, "heading", column, "-text", detail::shown(text)});
}

// ---- List box ----------------------------------------------------------------------------

namespace {

// Position i here is row i in Tk. append() and clear() change both sides together, which keeps the
// indexes from selection() usable with get().
struct ListKind {
    std::vector<std::string> items;
};

}  // namespace

ListBox::ListBox(const Widget& parent, const ListBoxOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    const ThemeDefaults& t = theme();
    std::string path = detail::child_path(parent);
    std::string text = o.text_color.empty() ? t.text : o.text_color;
    // With -exportselection off, the rows stay selected when text is selected in another widget;
    // by default a list box gives up its selection then.
    auto r = in.call({"listbox", path, "-height", o.height, "-selectmode", o.selectmode, "-background", o.bg_color,
                      "-foreground", text, "-selectbackground", o.select_bg.empty() ? t.button_fg : o.select_bg,
                      "-selectforeground", o.select_fg, "-font", detail::font_value(in, o.font), "-activestyle",
                      "none", "-highlightthickness", 0, "-relief", "flat", "-borderwidth", 0, "-exportselection", 0});
    if (!r.ok) throw std::runtime_error("cannot create list box: " + r.text());
    s_ = detail::register_window(in, path, o.bg_color);
    s_->kind = std::make_shared<ListKind>();
}

void ListBox::append(const std::string& text) {
    LIVE(in);
    s_->kind_as<ListKind>()->items.push_back(text);
    in->call({s_->path, "insert", "end", detail::shown(text)});
}

void ListBox::clear() {
    LIVE(in);
    s_->kind_as<ListKind>()->items.clear();
    in->call({s_->path, "delete", 0, "end"});
}

int ListBox::size() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? static_cast<int>(s_->kind_as<ListKind>()->items.size()) : 0;
}

std::string ListBox::get(int index) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {};
    const auto& items = s_->kind_as<ListKind>()->items;
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // An index out of range gives an empty string.
    return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : std::string();
}

// Indexes of the selected rows, ascending as Tk reports them. An element that does not read as an
// integer becomes -1, for which get() returns an empty string.
std::vector<int> ListBox::selection() const {
    std::vector<int> out;
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return out;
    for (const Obj& o : in->call({s_->path, "curselection"}).value.elements())
        out.push_back(static_cast<int>(o.as_int().value_or(-1)));
    return out;
}

// Adds the row to the selection and leaves other rows as they are; to select one row alone, call
// selection_clear() first.
void ListBox::selection_set(int index) {
    LIVE(in);
    in->call({s_->path, "selection", "set", index});
}

void ListBox::selection_clear() {
    LIVE(in);
    in->call({s_->path, "selection", "clear", 0, "end"});
}

}  // namespace zelvo::ui
