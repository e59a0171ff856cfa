#include "ui/selection/conflict_resolution_dialog.h"

#include "app/popup_icon.h"
#include "base/helpers.h"
#include "media/engine/output_layout.h"

namespace zelvo::ui {

ConflictResolutionDialog::ConflictResolutionDialog(const Widget& master, const ConflictMap& conflict_map,
                                                   const Palette& colors) {
    win = Toplevel(master, {.title = "Zelvorant: Warning - Filename Conflicts Detected", .width = 700, .height = 600});
    win.grab();
    win.set_bg_color(colors.bg);
    set_popup_icon(win);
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
                 .wraplength = 700})
        .pack({.fill = Fill::X, .pady = Pad(0, 10)});

    // Packed before the list so that a long list never pushes the buttons out of the window.
    Frame buttons(main, {.fg_color = std::string(TRANSPARENT)});
    buttons.pack({.side = Side::Bottom, .pady = Pad(10, 0)});
    Button(buttons, ButtonOptions{.text = "Cancel", .command = [this] { on_cancel(); }}.styled(BTN_SECONDARY))
        .pack({.side = Side::Left, .padx = 10});
    btn_continue = Button(buttons, {.text = "Continue", .font = {"Segoe UI", 13, BOLD}, .fg_color = colors.accent,
                                    .command = [this] { on_continue(); }});
    btn_continue.pack({.side = Side::Left, .padx = 10});

    scroll = ScrollableFrame(main, {.fg_color = std::string(TRANSPARENT)});
    scroll.pack({.fill = Fill::Both, .expand = true});

    for (const auto& [folder, groups] : conflict_map) {
        Label(scroll, {.text = "\U0001F4C1 " + truncate_path(folder, 80), .font = {"Segoe UI", 12, BOLD},
                       .text_color = colors.text, .anchor = "w"})
            .pack({.fill = Fill::X, .pady = Pad(10, 5), .anchor = "w"});
        for (const auto& group : groups) {
            if (group.paths.empty()) continue;
            Frame box(scroll, {.fg_color = colors.surface, .corner_radius = 6});
            box.pack({.fill = Fill::X, .padx = 10, .pady = 5});
            const std::string base = split_name(last_component(group.paths.front())).name;
            Label(box, {.text = "Base Name: '" + base + "' (" + (group.category == "img" ? "Images" : "Videos") + ")",
                        .font = {"Segoe UI", 11, BOLD},
                        .text_color = colors.text,
                        .anchor = "w"})
                .pack({.fill = Fill::X, .padx = Pad(10, 10), .pady = Pad(5, 2), .anchor = "w"});
            StringVar choice("0");
            conflict_groups.emplace_back(choice, group.paths);
            for (size_t i = 0; i < group.paths.size(); ++i)
                RadioButton(box, {.text = last_component(group.paths[i]),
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
