// zelvorant-widgets: shows every widget of the widget set, for looking at and for tests.
#include "ui/widgets/gallery/gallery.h"

#include <iostream>

using namespace zelvo;

// Returns 1 with the reason on stderr when no interpreter could be created, and 0 after the main
// loop ends.
int main(int argc, char** argv) {
    auto started = tk::Interp::create({.argv0 = argc > 0 ? argv[0] : ""});
    if (!started.interp) {
        std::cerr << "zelvorant-widgets: " << started.error << '\n';
        return 1;
    }
    tk::Interp& in = *started.interp;
    ui::MainWindow root(in);
    auto gallery = ui::gallery::build(root);
    gallery->dialog_button.set_command([&] {
        struct Ask {
            ui::Toplevel win;
            bool yes = false;
        };
        // Window handle and answer share one object, so the button commands can reach both through
        // one plain pointer. That pointer is good only while this handler holds `ask`, so wait()
        // below has to outlast the dialog's clicks.
        auto ask = std::make_shared<Ask>();
        const Palette& c = WIN11_COLORS.at("light");
        ask->win = ui::Toplevel(root, {.title = "Zelvorant: Question", .width = 360, .height = 160,
                                       .bg_color = c.bg, .resizable = false});
        ask->win.grab();
        ui::Label(ask->win, {.text = "Enable the hardware encoders?", .font = {"Segoe UI", 14, ui::BOLD},
                             .text_color = c.text})
            .pack({.pady = 20});
        ui::Frame row(ask->win, {.fg_color = std::string(ui::TRANSPARENT)});
        row.pack();
        Ask* a = ask.get();
        ui::Button(row, {.text = "Yes", .width = 100, .fg_color = c.accent, .command = [a] {
                             // The answer is stored before the window goes, since destroying it is
                             // what lets the waiting handler go on and read it.
                             a->yes = true;
                             a->win.destroy();
                         }})
            .pack({.side = ui::Side::Left, .padx = 10});
        ui::Button(row, ui::ButtonOptions{.text = "No", .width = 100, .command = [a] { a->win.destroy(); }}
                            .styled(BTN_SECONDARY))
            .pack({.side = ui::Side::Left, .padx = 10});
        ask->win.wait();
        // `yes` is set by the Yes button alone, so closing the window in another way counts as
        // "no".
        gallery->dialog_answer = ask->yes ? "yes" : "no";
        gallery->status.set_text("Dialog answered " + gallery->dialog_answer);
    });
    root.mainloop();
    return 0;
}
