// The duplicate-name question: every group of photos or videos of one folder that would compete
// for one output name, with a choice of the file to keep or none. Its answer is the list of
// input paths the run leaves out. The radio buttons carry the index of their file; the paths
// themselves never pass through Tk.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "ui/selection/input_scan.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

inline constexpr const char* SKIP_ALL = "SKIP_ALL";

class ConflictResolutionDialog {
public:
    // Builds and shows the modal window and returns; the caller waits with win.wait().
    ConflictResolutionDialog(const Widget& master, const ConflictMap& conflict_map, const Palette& colors);
    void on_continue();
    void on_cancel();

    Toplevel win;
    bool result = false;
    std::vector<std::string> files_to_skip;
    // One per group in display order: the variable its buttons share (a file's index in the
    // group, or SKIP_ALL) and the group's paths.
    std::vector<std::pair<StringVar, std::vector<std::string>>> conflict_groups;
    ScrollableFrame scroll;
    Button btn_continue;
};

}  // namespace zelvo::ui
