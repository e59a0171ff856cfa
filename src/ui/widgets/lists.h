// Plain ttk tree view and Tk list box. Rows show display text; the text and values given from
// C++ are kept in C++ and read back byte for byte (paths with emoji or odd bytes included).
#pragma once

#include "ui/widgets/widget.h"

#include <string>
#include <vector>

namespace zelvo::ui {

struct TreeViewOptions {
    std::vector<std::string> columns;  // value columns; none = a plain tree
    std::string show = "tree";         // "tree", "headings", "tree headings"
    std::string selectmode = "extended";
    int height = 10;                   // rows
    std::string style;                 // "" = "Treeview"
};

class TreeView : public Widget {
public:
    TreeView() = default;
    TreeView(const Widget& parent, const TreeViewOptions& o = {});

    // Appends (index -1) or inserts a row under `parent_item` ("" = top level); returns its id.
    std::string insert(const std::string& parent_item, const std::string& text,
                       const std::vector<std::string>& values = {}, bool open = false, int index = -1);
    void delete_item(const std::string& item);
    void delete_children(const std::string& item);
    std::vector<std::string> children(const std::string& item) const;
    std::string parent(const std::string& item) const;
    bool exists(const std::string& item) const;
    std::string text(const std::string& item) const;
    std::vector<std::string> values(const std::string& item) const;
    void set_text(const std::string& item, const std::string& text);
    void set_open(const std::string& item, bool open);
    bool is_open(const std::string& item) const;
    // Selected rows in tree order.
    std::vector<std::string> selection() const;
    void selection_set(const std::vector<std::string>& items);
    std::string focus_item() const;
    void set_focus_item(const std::string& item);
    void see(const std::string& item);
    void heading(const std::string& column, const std::string& text);
};

struct ListBoxOptions {
    int height = 10;  // rows
    std::string selectmode = "extended";
    Font font;
    std::string bg_color = "white", text_color, select_bg, select_fg = "white";
};

class ListBox : public Widget {
public:
    ListBox() = default;
    ListBox(const Widget& parent, const ListBoxOptions& o = {});
    void append(const std::string& text);
    void clear();
    int size() const;
    std::string get(int index) const;  // the text as given
    std::vector<int> selection() const;
    void selection_set(int index);
    void selection_clear();
};

}  // namespace zelvo::ui
