// The drive and folder browser of the two selection pages: folders only, read when a row is
// opened, every row carrying its path value (a root or folder path; "dummy" for the placeholder
// that gives a closed row its expander; "" for the "[Empty]" and "[Access Denied]" rows). The
// path values stay in C++; Tk only sees row ids and display text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/tooltip.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/lists.h"

namespace zelvo::ui {

class ZelvorantApp;

inline constexpr const char* PLACEHOLDER_VALUE = "dummy";

class FileSystemTree {
public:
    // Builds the tree in `parent` with its scroll bar at the right, and fills in the roots.
    // `selectmode`: "browse" (one row) or "extended" (several).
    FileSystemTree(const Widget& parent, ZelvorantApp& controller, const std::string& selectmode);

    void populate_drives();
    // Reads the folder of the row that has the focus (Tk gives it the row being opened).
    void on_open(const Event& event);
    // Reads every open row's folder again, in place: folders made since appear, those gone
    // leave, and a closed row gets or loses its expander as its folder gained or lost
    // sub-folders. Open rows stay open and the selection stays, and the view stays where it
    // is: the row at `pointer` (the tree's own coordinates), else the first row in view, keeps
    // its place on the screen whatever appeared or went above or below it, also where the tree
    // cannot scroll that far (empty room then stands at its top or bottom until the pointer
    // leaves or the user moves the view). A click made before the refresh was drawn, on a row that is not the one shown
    // there before, is ignored. Runs whenever the user comes back to the tree (the pointer
    // enters it, it takes the focus), as folders may have been made meanwhile in another
    // program.
    void refresh_open_rows(std::optional<std::pair<int, int>> pointer = std::nullopt);

    // A row's path value ("" for an unknown row).
    std::string path_value(const std::string& item) const;
    // Path values of the selected rows, in tree order.
    std::vector<std::string> selected_values() const;

    ZelvorantApp* controller;
    TreeView tree;
    ScrollBar scrollbar;
    // The whole name of a row whose name the tree cuts, while the pointer is over that row.
    std::shared_ptr<ToolTip> name_tip;

private:
    // A row in view and the line of the tree's area it is drawn on (empty room at the top counted).
    struct ViewPlace {
        std::string item;
        long line = 0;
    };
    // The rows on the screen as the last refresh found them, until that refresh is drawn.
    struct ShownBefore {
        struct Row {
            int top = 0, bottom = 0;  // the tree's own coordinates
            std::string value;
        };
        std::vector<Row> rows;
        bool pending = false;
    };
    void refresh_row(const std::string& item);
    // Every row shown (the children of open rows, depth first) in display order.
    std::vector<std::string> shown_rows() const;
    // The index of the first row in view among `total` shown rows.
    long first_in_view(std::size_t total) const;
    // The rows whose place the refresh keeps, the one under `pointer` first.
    std::vector<ViewPlace> view_places(std::optional<std::pair<int, int>> pointer) const;
    // Puts the first place still shown back on its line; `hold` adds empty room at the top or
    // bottom where scrolling alone cannot.
    void keep_view(const std::vector<ViewPlace>& places, bool hold);
    // Empty room of `top` and `bottom` rows around the rows.
    void set_room(long top, long bottom);
    // Takes the room away once the user moves the view, the rows in view staying where they are.
    void release_room();
    // Scrolls the folders of the row the keyboard just opened into view.
    void show_opened_folders();
    // Scrolls so that row `index` of `total` shown rows is drawn on `line`, as far as the tree can.
    void scroll_to_line(long index, long line, std::size_t total);
    // What the rows on the screen are before a refresh changes them.
    void remember_shown_rows();
    // True for a click, made before the last refresh was drawn, on a row other than the one shown there.
    bool click_on_changed_row(int x, int y);
    // Where the pointer is in the tree, when it is over it.
    std::optional<std::pair<int, int>> pointer_in_tree() const;
    // The row at a point of the tree, with its name when the tree cuts it.
    std::optional<TipRow> name_tip_row(int x, int y) const;

    long room_top_ = 0, room_bottom_ = 0;  // rows of empty room around the rows
    long held_first_ = 0;                  // the first row in view when the room was made
    long requested_rows_ = 0;              // the height the tree asks for, in rows
    std::shared_ptr<ShownBefore> shown_before_ = std::make_shared<ShownBefore>();
    bool last_click_ignored_ = false;
};

// True for a path value that stands for a folder.
inline bool is_folder_value(const std::string& value) { return !value.empty() && value != PLACEHOLDER_VALUE; }

}  // namespace zelvo::ui
