#include "tk/message_box.h"

#include "tk/interp.h"

#include <iostream>
#include <mutex>

namespace zelvo::tk {

namespace {

std::mutex g_hook_mutex;
MessageBoxHook g_hook;
Font g_font{"Segoe UI", 13, FontStyle::Normal};
double g_scaling = 1.0;

// The widest line a box gets: a typical path of 80 characters and a little room.
constexpr std::string_view WIDTH_SAMPLE =
    "C:\\Users\\Someone\\Pictures\\Phone Backup 2024\\DCIM\\Camera\\IMG_20240101_123456789_HDR.jpg..";

// Tk's boxes take their message font and wrap length from the option database (bold, 3 inches
// by default); ours outrank those defaults.
void style_boxes(Interp& in) {
    Obj font = font_obj(in, g_font, g_scaling);
    in.call({"option", "add", "*Dialog.msg.font", font, "userDefault"});
    in.call({"option", "add", "*Dialog.msg.wrapLength", measure_text(in, font, WIDTH_SAMPLE), "userDefault"});
}

bool real_box(const MessageBoxCall& c) {
    Interp* in = Interp::current();
    if (!in || !in->has_tk()) {
        // No GUI on this thread: the text goes to standard error instead.
        std::cerr << c.title << ": " << c.message << '\n';
        return false;
    }
    const char* icon = "info";
    const char* type = "ok";
    switch (c.kind) {
    case MessageKind::Info: break;
    case MessageKind::Warning: icon = "warning"; break;
    case MessageKind::Error: icon = "error"; break;
    case MessageKind::YesNo:
        icon = c.question_icon == QuestionIcon::Warning ? "warning" : "question";
        type = "yesno";
        break;
    }
    style_boxes(*in);
    std::vector<Obj> words{"tk_messageBox", "-title", c.title, "-message", c.message, "-icon", icon, "-type", type};
    if (!c.parent.empty() && in->window_exists(c.parent)) {
        words.push_back("-parent");
        words.push_back(c.parent);
    }
    auto r = in->call(words);
    return r.ok && r.text() == "yes";
}

bool show(MessageKind kind, const std::string& title, const std::string& message, const std::string& parent,
          QuestionIcon question_icon = QuestionIcon::Question) {
    MessageBoxCall call{kind, title, message, parent, question_icon};
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook) return hook(call);
    return real_box(call);
}

}  // namespace

MessageBoxHook set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    MessageBoxHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

void set_message_font(const Font& font, double scaling) {
    g_font = font;
    g_scaling = scaling > 0 ? scaling : 1.0;
}

void show_info(const std::string& title, const std::string& message, const std::string& parent) {
    show(MessageKind::Info, title, message, parent);
}
void show_warning(const std::string& title, const std::string& message, const std::string& parent) {
    show(MessageKind::Warning, title, message, parent);
}
void show_error(const std::string& title, const std::string& message, const std::string& parent) {
    show(MessageKind::Error, title, message, parent);
}
bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent,
                QuestionIcon icon) {
    return show(MessageKind::YesNo, title, message, parent, icon);
}

}  // namespace zelvo::tk
