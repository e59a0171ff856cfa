// The widget set: rounded, colour-themed widgets on ttk, sized in units.
//
// Usage (all on the GUI thread):
//
//   auto started = zelvo::tk::Interp::create({.argv0 = argv[0]});
//   if (!started.interp) { std::cerr << started.error << '\n'; return 1; }   // e.g. no display
//   tk::Interp& in = *started.interp;
//   ui::set_widget_scaling(1.0);                      // before any widget exists
//   ui::MainWindow root(in, {.title = "Zelvorant", .width = 1000, .height = 750,
//                            .bg_color = colors.bg});
//   root.grid_columnconfigure(0, {.weight = 1});
//
//   ui::Frame card(root, {.fg_color = colors.surface, .corner_radius = 10});
//   card.grid({.row = 0, .column = 0, .sticky = "nsew", .padx = 20, .pady = {20, 10}});
//   ui::Label title(card, {.text = "Hello", .font = {"Segoe UI", 18, ui::BOLD},
//                          .text_color = colors.text, .anchor = "w"});
//   title.pack({.fill = ui::Fill::X, .padx = 20});
//   ui::Button ok(card, {.text = "Start", .width = 200, .height = 50,
//                        .font = {"Segoe UI", 18, ui::BOLD}, .fg_color = colors.accent,
//                        .command = [&] { title.set_text("pressed"); }});
//   ok.pack({.side = ui::Side::Left, .padx = 10});
//   ui::Button back(card, ui::ButtonOptions{.text = "Back"}.styled(BTN_SECONDARY));
//   ok.set_state(ui::State::Disabled);
//
//   ui::StringVar choice("720");                       // variables: get()/set()/trace_write()
//   ui::OptionMenu menu(card, {.values = {"480", "720"}, .variable = choice});
//   choice.trace_write([&] { /* update */ });
//
//   in.after(200, [&] { ... });                        // one-shot timer
//   tk::post_to_gui([] { ... });                       // from any thread (tk/post.h)
//   root.mainloop();
//
// Handles are cheap and may be dropped; the window lives on until destroyed. A dialog is a C++
// object that owns a Toplevel and keeps its answer in its own members, so the answer can be
// read after the window is gone:
//
//   struct AskDialog {
//       ui::Toplevel win; bool result = false;
//       explicit AskDialog(const ui::Widget& master) {
//           win = ui::Toplevel(master, {.title = "Question", .width = 400, .height = 200,
//                                       .resizable = false});
//           win.grab();
//           ui::Button(win, {.text = "Yes", .command = [this] { result = true; win.destroy(); }})
//               .pack({.pady = 20});
//       }
//   };
//   AskDialog d(root);
//   d.win.wait();          // events and posts keep running; returns when the window is gone
//   if (d.result) ...
//
// A window that nobody waits for keeps its owner alive with win.keep_alive(shared_ptr).
// Message boxes: tk/message_box.h (show_error, ask_yes_no, ...; tests replace them with a hook).
// Popup test: root.popup_windows() / tk::has_popup_window(in) leave message boxes out.
// Images: tk::Photo::from_image(in, vips_image, w, h) -> LabelOptions::image.
#pragma once

#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/modal.h"
#include "tk/photo.h"
#include "tk/post.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/lists.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/variables.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/windows.h"
