// The duplicate-name question: every group of photos or videos of one folder that would compete
// for one output name, with a choice of the file to keep or none. Its answer is the list of
// input paths the run leaves out. The radio buttons carry the index of their file; the paths
// themselves never pass through Tk.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "ui/selection/input_scan.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/windows.h"

namespace zelvo::tk {
class Interp;
}

namespace zelvo::ui {

inline constexpr const char* SKIP_ALL = "SKIP_ALL";

class ConflictResolutionDialog {
public:
    // Builds and shows the modal window and returns; the caller waits with win.wait().
    ConflictResolutionDialog(const Widget& master, const ConflictMap& conflict_map, const Palette& colors);
    void on_continue();
    void on_cancel();
    // True once every group of the list has its rows.
    bool list_filled() const;

    Toplevel win;
    bool result = false;
    std::vector<std::string> files_to_skip;
    // One per group in display order: the variable its buttons share (a file's index in the
    // group, or SKIP_ALL) and the group's paths.
    std::vector<std::pair<StringVar, std::vector<std::string>>> conflict_groups;
    ScrollableFrame scroll;
    Button btn_continue;

private:
    // Fills the list, all at once for a short one, step by step for a long one.
    struct ListBuilder {
        ScrollableFrame scroll;
        Palette colors;
        ConflictMap map;
        std::vector<StringVar> choices;
        size_t folder = 0, group = 0, next_choice = 0;
        Frame block;
        int in_block = 0;

        void build(int count);
        bool done() const;
        const Frame& row();
        static void schedule(tk::Interp& in, std::weak_ptr<ListBuilder> weak);
    };
    std::weak_ptr<ListBuilder> builder_;
};

}  // namespace zelvo::ui
