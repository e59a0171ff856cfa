// The settings page: a summary of the chosen folders, the target sizes for photos and videos and
// the video format with their descriptions, the size estimate, and Start Processing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/page.h"
#include "ui/shell/tooltip.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/variables.h"

namespace zelvo::ui {

class Step3Settings : public Page {
public:
    Step3Settings(const Widget& parent, ZelvorantApp& controller);

    bool has_on_show() const override { return true; }
    void on_show() override;
    // The list of input folders scrolls: a few lines of it are enough.
    int min_height() override;
    // Descriptions, the format menu's state and the estimate from the current choices.
    void update_ui();
    // Builds the run's settings from the menus and hands over to the processing page.
    void start_process();

    // A caption and an option menu on `v` in a frame of their own, packed into `p`.
    std::pair<Frame, OptionMenu> create_opt(const Widget& p, const std::string& t, const StringVar& v,
                                            const std::vector<std::string>& vals, int pad_y = 5);

    StringVar img_size, vid_size, vid_fmt;

    Label output_summary_lbl, input_title_lbl;
    TextBox input_summary_lbl;
    // The whole path of a folder the summary shortens, or whose end the card's edge cuts.
    std::shared_ptr<ToolTip> input_tip, output_tip;
    OptionMenu img_size_menu, vid_size_menu, vid_fmt_menu;
    Label lbl_img_desc, lbl_vid_desc, lbl_vid_fmt_desc, lbl_estimation;
    Button btn_back, btn_start;

private:
    std::optional<TipRow> input_tip_row(int x, int y) const;
};

}  // namespace zelvo::ui
