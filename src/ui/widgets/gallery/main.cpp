#include "ui/widgets/widgets.h"

#include <iostream>

using namespace zelvo;

int main(int argc, char** argv) {
    auto started = tk::Interp::create({.argv0 = argc > 0 ? argv[0] : ""});
    if (!started.interp) {
        std::cerr << "zelvorant-widgets: " << started.error << '\n';
        return 1;
    }
    tk::Interp& in = *started.interp;
    const Palette& c = WIN11_COLORS.at("light");
    ui::MainWindow root(in, {.title = "Zelvorant widgets", .width = 1000, .height = 750, .bg_color = c.bg});
    ui::Frame card(root, {.fg_color = c.surface, .corner_radius = 10});
    card.pack({.fill = ui::Fill::Both, .expand = true, .padx = 20, .pady = 20});
    ui::Label(card, {.text = "Zelvo down your phone in 3 simple steps \xF0\x9F\x93\x81 [exec touch x].jpg",
                     .font = {"Segoe UI", 24, ui::BOLD}, .text_color = c.text})
        .pack({.pady = 10});
    ui::Button start(card, {.text = "Start", .width = 200, .height = 50, .font = {"Segoe UI", 18, ui::BOLD},
                            .fg_color = c.accent, .command = [] { std::cout << "start\n"; }});
    start.pack({.pady = 10});
    ui::Button(card, ui::ButtonOptions{.text = "Back"}.styled(BTN_SECONDARY)).pack({.pady = 10});
    if (argc > 1) {
        in.after(500, [&] { in.quit(); });
    }
    root.mainloop();
    return 0;
}
