// The drive and folder browser of the two selection pages: folders only, read when a row is
// opened, every row carrying its path value (a root or folder path; "dummy" for the placeholder
// that gives a closed row its expander; "" for the "[Empty]" and "[Access Denied]" rows). The
// path values stay in C++; Tk only sees row ids and display text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/controls.h"
#include "ui/widgets/lists.h"

namespace zelvo {
class ToolTip;
}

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
    // sub-folders. Open rows stay open and the selection stays. Runs whenever the user comes
    // back to the tree (the pointer enters it, it takes the focus), as folders may have been
    // made meanwhile in another program.
    void refresh_open_rows();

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
    void refresh_row(const std::string& item);
    void show_name_tip(int x, int y);

    std::string tip_row_;
};

// True for a path value that stands for a folder.
inline bool is_folder_value(const std::string& value) { return !value.empty() && value != PLACEHOLDER_VALUE; }

}  // namespace zelvo::ui
