#include "ui/report/summary_dialog.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "ui/shell/popup_icon.h"
#include "ui/shell/tooltip.h"
#include "base/diagnostic_log.h"
#include "base/helpers.h"
#include "base/link_opener.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

namespace {

// An empty picture: placed in a line of the text box it is a point where the line may wrap,
// neither shown nor part of the text (a copy leaves it out).
constexpr const char* PATH_BREAK = "zelvo_path_break";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A text box wraps a line only at blanks, or inside a word longer than the box is wide: a long
// path would be cut inside a name. Each word holding two separators or more (a path, not "MiB/s")
// may wrap after any of its separators but the last character.
void break_paths_at_separators(TextBox& box) {
    tk::Interp& in = box.interp();
    const std::string& widget = box.text_path();
    in.call({"image", "create", "photo", PATH_BREAK});
    const std::string end = in.text(widget, "index", "end - 1c");
    const int lines = std::stoi(end.substr(0, end.find('.')));
    for (int l = 1; l <= lines; ++l) {
        const std::string ln = std::to_string(l);
        // Positions count characters as the box does, so they are taken from its own text.
        const std::string line = in.text(widget, "get", ln + ".0", ln + ".end");
        std::vector<long> breaks, word;
        long ch = 0;
        auto end_word = [&] {
            if (word.size() >= 2)
                for (long at : word)
                    if (at < ch) breaks.push_back(at);
            word.clear();
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c & 0xC0) == 0x80) continue;  // inside a character
            if (c == ' ' || c == '\t') end_word();
            else if (is_separator(static_cast<char>(c))) word.push_back(ch + 1);
            ++ch;
        }
        end_word();
        // From the end, so that the positions before each picture stay as they were.
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
            in.call({widget, "image", "create", ln + "." + std::to_string(*it), "-image", PATH_BREAK});
    }
}

// An indented line (a path under its heading) keeps its indent on every line it wraps onto. A
// path wraps at its separators; a line without one wraps at any character, since broken at its
// indent it would leave a blank line above itself.
void keep_indents(TextBox& box, const std::string& text) {
    tk::Interp& in = box.interp();
    const std::string& widget = box.text_path();
    const tk::Obj font = in.call({widget, "cget", "-font"}).value;
    std::size_t line = 1;
    for (std::size_t start = 0; start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::size_t indent = text.find_first_not_of(' ', start) - start;
        if (indent > 0 && start + indent < end) {
            const bool path = std::any_of(text.begin() + start, text.begin() + end, is_separator);
            const std::string tag = "indent" + std::to_string(indent) + (path ? "path" : "");
            in.call({widget, "tag", "configure", tag, "-wrap", path ? "word" : "char", "-lmargin2",
                     tk::measure_text(in, font, std::string(indent, ' '))});
            const std::string l = std::to_string(line);
            in.call({widget, "tag", "add", tag, l + ".0", l + ".end"});
        }
        start = end + 1;
    }
}

}  // namespace

SummaryDialog::SummaryDialog(const Widget& master, std::string display_text, std::string log_text,
                             std::string output_folder, std::string runtime_log_capture, const Palette& colors,
                             const SummaryHeadline& headline, OpenFeedback open_feedback)
    : log_text_(std::move(log_text)),
      output_folder_(std::move(output_folder)),
      runtime_log_capture_(std::move(runtime_log_capture)),
      open_feedback_(std::move(open_feedback)) {
    win = Toplevel(master, {.title = "Zelvorant: Processing Log", .width = 700, .height = 650, .resizable = false});
    make_modal_dialog(win, colors.bg);

    Frame content(win, {.fg_color = colors.bg, .corner_radius = 10});
    content.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});
    content.grid_columnconfigure(0, {.weight = 1});
    content.grid_rowconfigure(2, {.weight = 1});

    // Wrapped, so that the longer caution after a cancelled or failed run stays inside the window.
    lbl_title = Label(content, {.text = headline.title, .font = {"Segoe UI", 18, BOLD}, .text_color = colors.text});
    lbl_title.grid({.row = 0, .column = 0, .pady = Pad(10, 5)});
    lbl_message = Label(content, {.text = headline.message,
                                  .font = {"Segoe UI", 14, BOLD},
                                  .text_color = colors.text,
                                  .wraplength = 620});
    lbl_message.grid({.row = 1, .column = 0, .pady = Pad(0, 10)});

    textbox = TextBox(content, {.width = 600,
                                .font = {"Segoe UI", 12, NORMAL},
                                .fg_color = colors.surface,
                                .text_color = colors.text,
                                .corner_radius = 10,
                                .wrap = "word"});
    textbox.grid({.row = 2, .column = 0, .sticky = "nsew", .padx = 20, .pady = 10});
    textbox.insert("1.0", display_text);
    keep_indents(textbox, display_text);
    break_paths_at_separators(textbox);
    textbox.set_read_only(true);

    Frame buttons(content, {.fg_color = std::string(TRANSPARENT)});
    buttons.grid({.row = 3, .column = 0, .pady = Pad(10, 0)});
    btn_ok = Button(buttons, {.text = "OK",
                              .width = 220,
                              .font = {"Segoe UI", 13, BOLD},
                              .fg_color = colors.accent,
                              .command = [this] { on_ok(); }});
    btn_ok.pack({.pady = Pad(0, 10)});
    btn_feedback = Button(buttons, ButtonOptions{.text = "Tell us how we did!",
                                                 .width = 220,
                                                 .font = {"Segoe UI", 13, BOLD},
                                                 .command = [this] { on_feedback(); }}
                                       .styled(BTN_SECONDARY));
    btn_feedback.pack();
    ToolTip::attach(btn_feedback,
                    "Opens a brief feedback form in your web browser. Your input shapes the future of Zelvorant!");
    win.set_default_button(btn_ok);

    skip_save_var = BoolVar(false, &win.interp());
    chk_skip_save = CheckBox(content, {.text = "Do not save log file",
                                       .variable = skip_save_var,
                                       .font = {"Segoe UI", 11, NORMAL},
                                       .text_color = "gray60",
                                       .box_size = 20});
    chk_skip_save.grid({.row = 4, .column = 0, .pady = 10});
}

void SummaryDialog::on_ok() {
    if (!skip_save_var.get()) {
        RunLogSave saved;
        try {
            saved = save_run_log(output_folder_, log_folder(), run_log_content(log_text_, runtime_log_capture_),
                                 std::time(nullptr));
        } catch (const std::exception& e) {
            saved.ok = false;
            saved.error = e.what();
        }
        if (saved.ok && saved.elsewhere)
            tk::show_warning("Zelvorant: Extended Log Saved Elsewhere",
                             "Could not save extended log file in your ZelvoFolder:\n" +
                                 escape_controls(saved.output_error) + "\n\nIt has been saved here instead:\n" +
                                 escape_controls(saved.path),
                             win.path());
        else if (saved.ok)
            tk::show_info("Zelvorant: Extended Log Saved",
                          "Extended Zelvorant log file has been saved in your ZelvoFolder:\n" + escape_controls(saved.path), win.path());
        else
            tk::show_error("Zelvorant: Extended Log Save Error",
                           "Could not save extended log file:\n" + escape_controls(saved.error) +
                               (saved.fallback_error.empty()
                                    ? std::string()
                                    : "\n\nNor in the program's log folder:\n" + escape_controls(saved.fallback_error)),
                           win.path());
    }
    win.destroy();
}

void SummaryDialog::on_feedback() {
    if (open_feedback_)
        open_feedback_(FEEDBACK_URL);
    else
        open_url_with_fallback(FEEDBACK_URL);
}

void show_summary_dialog(const std::string& display_text, const std::string& log_text,
                         const std::string& output_folder, const std::string& runtime_log_capture,
                         const Palette& colors, const SummaryHeadline& headline) {
    tk::Interp* in = tk::Interp::current();
    if (!in) throw std::logic_error("the summary dialog needs the GUI thread's interpreter");
    MainWindow root = MainWindow::of(*in);
    if (!root.valid()) throw std::logic_error("the summary dialog needs the main window");
    SummaryDialog dialog(root, display_text, log_text, output_folder, runtime_log_capture, colors, headline);
    dialog.win.wait();
}

}  // namespace zelvo::ui
