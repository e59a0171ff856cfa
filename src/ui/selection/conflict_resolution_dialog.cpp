#include "ui/selection/conflict_resolution_dialog.h"

#include "ui/shell/popup_icon.h"
#include "base/helpers.h"
#include "media/engine/output_layout.h"
#include "tk/interp.h"

namespace zelvo::ui {

namespace {

// About 2,000 pixels of list per block, far below X11's limit on a window's height.
constexpr int GROUPS_PER_BLOCK = 20;
// More than a window shows at first; then a step small enough not to hold up the window.
constexpr int FIRST_GROUPS = 12;
constexpr int GROUPS_PER_STEP = 8;

}  // namespace

ConflictResolutionDialog::ConflictResolutionDialog(const Widget& master, const ConflictMap& conflict_map,
                                                   const Palette& colors) {
    win = Toplevel(master, {.title = "Zelvorant: Warning - Filename Conflicts Detected", .width = 700, .height = 600});
    make_modal_dialog(win, colors.bg);
    result = false;

    Frame main(win, {.fg_color = colors.bg, .corner_radius = 10});
    main.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});
    Label(main, {.text = "\u26A0\uFE0F Filename Conflicts Detected! ", .font = {"Segoe UI", 16, BOLD},
                 .text_color = colors.text})
        .pack({.pady = Pad(0, 10)});
    Label(main, {.text = "Duplicate filenames detected across your input folders. Please select which version to keep "
                         "in the ZelvoFolder.\nClick 'Cancel' and manually rename your files if you want to keep more "
                         "than one file.",
                 .text_color = colors.text,
                 .anchor = "w",
                 .justify = "left",
                 // The window's width less its margins, so that no line runs past its edge.
                 .wraplength = 660})
        .pack({.fill = Fill::X, .pady = Pad(0, 10)});

    // Packed before the list so that a long list never pushes the buttons out of the window.
    Frame buttons(main, {.fg_color = std::string(TRANSPARENT)});
    buttons.pack({.side = Side::Bottom, .pady = Pad(10, 0)});
    Button(buttons, ButtonOptions{.text = "Cancel", .command = [this] { on_cancel(); }}.styled(BTN_SECONDARY))
        .pack({.side = Side::Left, .padx = 10});
    btn_continue = Button(buttons, {.text = "Continue", .font = {"Segoe UI", 13, BOLD}, .fg_color = colors.accent,
                                    .command = [this] { on_continue(); }});
    btn_continue.pack({.side = Side::Left, .padx = 10});
    // The choices come first: the keyboard starts on them.
    win.set_default_button(btn_continue, false);

    scroll = ScrollableFrame(main, {.fg_color = std::string(TRANSPARENT)});
    scroll.pack({.fill = Fill::Both, .expand = true});
    scroll.lower();  // Tab reaches the choices before the buttons

    // Every group's choice exists from the start, so the answer is whole even before the last
    // rows are drawn.
    auto builder = std::make_shared<ListBuilder>();
    builder->scroll = scroll;
    builder->colors = colors;
    builder->map = conflict_map;
    for (const auto& [folder, groups] : conflict_map)
        for (const auto& group : groups) {
            if (group.paths.empty()) continue;
            StringVar choice("0");
            conflict_groups.emplace_back(choice, group.paths);
            builder->choices.push_back(choice);
        }
    builder->build(FIRST_GROUPS);
    builder_ = builder;
    // The rest comes a few groups at a time between the window's own events, so a long list
    // opens at once and scrolls while it fills.
    if (!builder->done()) {
        win.keep_alive(builder);
        builder->schedule(win.interp(), std::weak_ptr<ListBuilder>(builder));
    }
}

void ConflictResolutionDialog::ListBuilder::schedule(tk::Interp& in, std::weak_ptr<ListBuilder> weak) {
    in.after(1, [&in, weak] {
        auto self = weak.lock();
        if (!self || !self->scroll.exists()) return;
        self->build(GROUPS_PER_STEP);
        if (!self->done()) schedule(in, weak);
    });
}

bool ConflictResolutionDialog::list_filled() const {
    auto b = builder_.lock();
    return !b || b->done();
}

bool ConflictResolutionDialog::ListBuilder::done() const { return folder >= map.size(); }

// The list's rows are blocks of a few groups each: the scrollable frame lays out its rows one by
// one, and fewer of them lay out faster.
const Frame& ConflictResolutionDialog::ListBuilder::row() {
    if (!block.valid() || in_block >= GROUPS_PER_BLOCK) {
        block = Frame(scroll, {.fg_color = std::string(TRANSPARENT)});
        block.pack({.fill = Fill::X});
        in_block = 0;
    }
    return block;
}

void ConflictResolutionDialog::ListBuilder::build(int count) {
    for (int built = 0; built < count && !done();) {
        const auto& [folder_path, groups] = map[folder];
        if (group == 0) {
            Label(row(), {.text = "\U0001F4C1 " + truncate_path(escape_controls(folder_path), 80), .font = {"Segoe UI", 12, BOLD},
                          .text_color = colors.text, .anchor = "w"})
                .pack({.fill = Fill::X, .pady = Pad(10, 5), .anchor = "w"});
        }
        if (group >= groups.size()) {
            ++folder;
            group = 0;
            continue;
        }
        const ConflictGroup& g = groups[group++];
        if (g.paths.empty()) continue;
        const StringVar& choice = choices[next_choice++];
        ++in_block;
        ++built;
        Frame box(row(), {.fg_color = colors.surface, .corner_radius = 6});
        box.pack({.fill = Fill::X, .padx = 10, .pady = 5});
        const std::string base = escape_controls(split_name(last_component(g.paths.front())).name);
        Label(box, {.text = "Base Name: '" + base + "' (" + (g.category == "img" ? "Images" : "Videos") + ")",
                    .font = {"Segoe UI", 11, BOLD},
                    .text_color = colors.text,
                    .anchor = "w"})
            .pack({.fill = Fill::X, .padx = Pad(10, 10), .pady = Pad(5, 2), .anchor = "w"});
        for (size_t i = 0; i < g.paths.size(); ++i)
            RadioButton(box, {.text = escape_controls(last_component(g.paths[i])),
                              .variable = choice,
                              .value = std::to_string(i),
                              .font = {"Consolas", 11, NORMAL},
                              .text_color = colors.text})
                .pack({.padx = Pad(20, 10), .pady = 2, .anchor = "w"});
        RadioButton(box, {.text = "Skip all (don't process)",
                          .variable = choice,
                          .value = SKIP_ALL,
                          .font = {"Segoe UI", 11, ITALIC},
                          .text_color = "gray60"})
            .pack({.padx = Pad(20, 10), .pady = Pad(2, 6), .anchor = "w"});
    }
}

void ConflictResolutionDialog::on_continue() {
    for (const auto& [choice, paths] : conflict_groups) {
        const std::string kept = choice.get();
        for (size_t i = 0; i < paths.size(); ++i)
            if (kept != std::to_string(i)) files_to_skip.push_back(paths[i]);
    }
    result = true;
    win.destroy();
}

void ConflictResolutionDialog::on_cancel() {
    result = false;
    win.destroy();
}

}  // namespace zelvo::ui
