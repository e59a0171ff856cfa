/*
 * Lets the user pick one destination folder in a tree and holds back the next page until that
 * folder passes the checks. A selection is stored in the app's output_folder, which the tooltip
 * and the checks read back, so the page keeps no copy of its own. Next Step starts disabled and is
 * enabled by the first folder picked. Pressing it runs the checks in order: a refusal keeps the
 * user here, while folders that already exist only bring a warning.
 */
#include "ui/selection/step2_select_output.h"

#include <filesystem>

#include "base/helpers.h"
#include "media/engine/zelvo_folder.h"
#include "tk/message_box.h"
#include "ui/selection/output_checks.h"
#include "ui/shell/page_factories.h"
#include "ui/shell/zelvorant_app.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

namespace {

// Limits the path alone; the SELECTED text in front of it comes on top.
constexpr std::size_t LABEL_PATH_LIMIT = 90;
// The tooltip recognises an unshortened label by comparing it with this text plus the whole path,
// so on_select must build the label from the same constant.
const std::string SELECTED = "Selected ZelvoFolder: ";
const std::string HEAD_UNUSABLE = "Please select a different location for your ZelvoFolder.\n";

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as something in the way. The error code keeps a failed lookup from throwing.
bool anything_at(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

Step2SelectOutput::Step2SelectOutput(const Widget& parent, ZelvorantApp& app) : Page(parent, app) {
    Frame& f = frame();
    const Palette& colors = app.colors;
    f.grid_columnconfigure(0, {.weight = 1});
    f.grid_rowconfigure(2, {.weight = 1});

    Label(f, {.text = "Step 2: Select your ZelvoFolder", .font = {"Segoe UI", 24, BOLD}, .text_color = colors.text,
              .anchor = "w"})
        .grid({.row = 0, .column = 0, .sticky = "w"});
    Label(f, {.text = "Choose a destination folder to save your processed files. This will become your "
                      "'ZelvoFolder'. \n The folder structure of your input folders will be maintained in your "
                      "ZelvoFolder.",
              .font = {"Segoe UI", 13, NORMAL},
              .text_color = colors.text,
              .anchor = "w",
              .justify = "left"})
        .grid({.row = 1, .column = 0, .sticky = "w", .pady = Pad(5, 15)});

    Frame panel(f, {.fg_color = colors.surface, .corner_radius = 10});
    panel.grid({.row = 2, .column = 0, .sticky = "nsew"});
    selection_lbl = Label(panel, {.text = "No folder selected", .text_color = "gray60"});
    // Packed before the tree, so a short window takes its lines from the tree and the chosen path
    // stays visible.
    selection_lbl.pack({.side = Side::Bottom, .pady = Pad(5, 10)});
    // The path can be lost in two ways: truncate_path shortened it, or the label's edge cuts it.
    // The text is returned in either case, and also when escaping changed the path, because the
    // comparison uses the unescaped folder.
    selection_tip = ToolTip::attach_when_cut(selection_lbl, [this]() -> std::string {
        const auto& folder = controller().output_folder;
        if (!folder || (selection_lbl.text() == SELECTED + *folder && !text_cut_off(selection_lbl))) return "";
        return escape_controls(*folder);
    });
    Frame inner(panel, {.fg_color = std::string(TRANSPARENT)});
    inner.pack({.fill = Fill::Both, .expand = true, .padx = 10, .pady = Pad(10, 5)});
    // Browse mode keeps at most one row selected, which is why on_select looks at the first value
    // only.
    tree.emplace(inner, app, "browse");
    tree->tree.bind("<<TreeviewSelect>>", [this](const Event& e) { on_select(e); });

    Frame bottom(f, {.fg_color = std::string(TRANSPARENT)});
    bottom.grid({.row = 3, .column = 0, .sticky = "ew", .pady = Pad(15, 0)});
    btn_back = Button(bottom, ButtonOptions{.text = "Back", .command = [this] { controller().show_frame("Step1SelectInputs"); }}
                                  .styled(BTN_SECONDARY));
    btn_back.pack({.side = Side::Left});
    btn_next = Button(bottom, {.text = "Next Step",
                               .width = 150,
                               .height = 40,
                               .font = {"Segoe UI", 15, BOLD},
                               .fg_color = colors.accent,
                               .state = State::Disabled,
                               .command = [this] { go_next(); }});
    btn_next.pack({.side = Side::Right});
}

// An empty selection or a row that is no folder changes nothing: the folder chosen before stays in
// force, and so do the label and the state of Next Step.
void Step2SelectOutput::on_select(const Event&) {
    const auto selected = tree->selected_values();
    if (selected.empty()) return;
    const std::string& value = selected.front();
    if (!is_folder_value(value)) return;
    ZelvorantApp& app = controller();
    app.output_folder = value;
    // Escaping comes before shortening, so the limit applies to the text as it is shown.
    selection_lbl.set_text(SELECTED + truncate_path(escape_controls(value), LABEL_PATH_LIMIT));
    selection_lbl.set_text_color(app.colors.text);
    btn_next.set_state(State::Normal);
}

void Step2SelectOutput::go_next() {
    ZelvorantApp& app = controller();
    if (!app.output_folder) return;
    const std::string output = *app.output_folder;
    // The input folders are read at this moment, because the user can go Back and change them
    // after choosing the output.
    if (auto refusal = check_output_folder(output, app.input_folders, disk_lookup())) {
        tk::show_warning(INVALID_OUTPUT_TITLE, *refusal);
        return;
    }
    // A folder a run could not write, or that another run holds, is refused now rather than
    // failing every file later.
    if (auto refusal = zelvo_folder_refusal(output)) {
        tk::show_warning(INVALID_OUTPUT_TITLE, HEAD_UNUSABLE + escape_controls(*refusal));
        return;
    }
    // Runs last, on a folder that has passed both refusals, and the page moves on whatever it
    // finds.
    const auto existing = existing_output_folders(output, app.input_folders, anything_at);
    if (!existing.empty()) tk::show_warning(EXISTING_FOLDERS_TITLE, existing_folders_text(existing));
    app.show_frame("Step3Settings");
}

std::unique_ptr<Page> make_step2_select_output(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step2SelectOutput>(parent, controller);
}

}  // namespace zelvo::ui
