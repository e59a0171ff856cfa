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
    // its place on the screen whatever appeared or went above it. Runs whenever the user comes
    // back to the tree (the pointer enters it, it takes the focus), as folders may have been
    // made meanwhile in another program.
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
    // A row in view and how many rows below the first row in view it is.
    struct ViewPlace {
        std::string item;
        long offset = 0;
    };
    void refresh_row(const std::string& item);
    // Every row shown (the children of open rows, depth first) in display order.
    std::vector<std::string> shown_rows() const;
    // The index of the first row in view among `total` shown rows.
    long first_in_view(std::size_t total) const;
    // The rows whose place the refresh keeps, the one under `pointer` first.
    std::vector<ViewPlace> view_places(std::optional<std::pair<int, int>> pointer) const;
    void keep_view(const std::vector<ViewPlace>& places);
    // Where the pointer is in the tree, when it is over it.
    std::optional<std::pair<int, int>> pointer_in_tree() const;
    // The row at a point of the tree, with its name when the tree cuts it.
    std::optional<TipRow> name_tip_row(int x, int y) const;
};

// True for a path value that stands for a folder.
inline bool is_folder_value(const std::string& value) { return !value.empty() && value != PLACEHOLDER_VALUE; }

}  // namespace zelvo::ui
