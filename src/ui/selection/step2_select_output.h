// The output page: the ZelvoFolder is picked in a tree of its own and checked against the input
// folders when the user moves on.
#pragma once

#include <memory>
#include <optional>

#include "ui/selection/file_system_tree.h"
#include "ui/shell/page.h"
#include "ui/widgets/controls.h"

namespace zelvo::ui {

class Step2SelectOutput : public Page {
public:
    Step2SelectOutput(const Widget& parent, ZelvorantApp& controller);

    void on_select(const Event& event);
    void go_next();

    std::optional<FileSystemTree> tree;
    Label selection_lbl;
    // The whole path of the chosen folder when the label shortens it.
    std::shared_ptr<ToolTip> selection_tip;
    Button btn_back, btn_next;
};

}  // namespace zelvo::ui
