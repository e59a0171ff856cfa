#include "tk/message_box.h"

#include "tk/interp.h"
#include "tk/modal.h"
#include "tk/screen.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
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

// The title bar's font size taken for a title's width (the caption font of Windows is 12
// pixels), and the room the bar's buttons and icon take, in lines of that font.
constexpr int TITLE_FONT_SIZE = 12;
constexpr int TITLE_BUTTONS_ROOM = 6;

// Tk's boxes take their message font and wrap length from the option database (bold, 3 inches
// by default); ours outrank those defaults. A box with a short message is still as wide as its
// title needs in the window manager's title bar, which would cut it otherwise: the bar's font
// is not known here, so the title is measured in a bold face a little larger than the usual
// ones, with room for the bar's buttons beside it.
void style_boxes(Interp& in, const std::string& title) {
    Obj font = font_obj(in, g_font, g_scaling);
    in.call({"option", "add", "*Dialog.msg.font", font, "userDefault"});
    in.call({"option", "add", "*Dialog.msg.wrapLength", measure_text(in, font, WIDTH_SAMPLE), "userDefault"});
    Obj caption = font_obj(in, {g_font.family, TITLE_FONT_SIZE, FontStyle::Bold}, g_scaling);
    const int title_room = measure_text(in, caption, title) + TITLE_BUTTONS_ROOM * font_metrics(in, caption).linespace;
    // A label's width counts in widths of its font's "0"; a negative one is a least width.
    const int digit = std::max(1, measure_text(in, font, "0"));
    in.call({"option", "add", "*Dialog.msg.width", -((title_room + digit - 1) / digit), "userDefault"});
}

int number(Interp& in, const char* what, const std::string& path) {
    auto r = in.call({"winfo", what, path});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

// Moves the shown box so that its inside is centred over `owner` (on the work area when the
// owner is hidden), its frame kept inside the work area. False while the window manager's frame
// is not known yet.
bool centre_box(Interp& in, const std::string& box, const std::string& owner) {
    if (!in.window_exists(box)) return true;
    const auto off = frame_offset(in, box);
    if (!off) return false;
    const int w = number(in, "width", box), h = number(in, "height", box);
    const int ow = w + 2 * off->left, oh = h + off->top + off->left;
    const ScreenArea wa = work_area(in);
    int x, y;  // the frame's corner
    if (in.window_exists(owner) && in.text("winfo", "viewable", owner) == "1") {
        x = number(in, "rootx", owner) + number(in, "width", owner) / 2 - w / 2 - off->left;
        y = number(in, "rooty", owner) + number(in, "height", owner) / 2 - h / 2 - off->top;
    } else {
        x = wa.x + (wa.width - ow) / 2;
        y = wa.y + (wa.height - oh) / 2;
    }
    x = std::clamp(x, wa.x, std::max(wa.x, wa.right() - ow));
    y = std::clamp(y, wa.y, std::max(wa.y, wa.bottom() - oh));
    in.call({"wm", "geometry", box, "+" + std::to_string(x) + "+" + std::to_string(y)});
    return true;
}

// Tk centres a box's inside over its parent widget but hands that point to the window manager as
// the corner of the frame, so the box opens a title bar (or more) too low, and over a control it
// is centred on the control. Once a box is shown and its frame known, it is put over its parent's
// window. Once per interpreter.
void centre_boxes_when_shown(Interp& in) {
    constexpr const char* HINT = "centre_message_box";
    if (in.text("bind", "Dialog", "<Map>").find(HINT) != std::string::npos) return;
    const std::string cmd = in.create_command(HINT, [&in](const Args& a) {
        if (a.empty()) return;
        const std::string box = a[0].str();
        const std::string parent = box.substr(0, box.rfind('.'));
        if (box.substr(box.rfind('.') + 1) != "__tk__messagebox") return;
        const std::string owner = parent.empty() ? "." : in.text("winfo", "toplevel", parent);
        auto tries = std::make_shared<int>(0);
        auto attempt = std::make_shared<std::function<void()>>();
        *attempt = [&in, box, owner, tries, weak = std::weak_ptr<std::function<void()>>(attempt)] {
            if (centre_box(in, box, owner) || ++*tries > 25) return;
            if (auto again = weak.lock()) in.after(20, [again] { (*again)(); });
        };
        in.after_idle([attempt] { (*attempt)(); });
    });
    in.call({"bind", "Dialog", "<Map>", Obj::list({cmd, "%W"})});
}

// The keyboard belongs on a box's default button, so that Return gives its answer; Tk puts it
// there, but the window manager, or the keyboard brought back to a modal window, can hand it to
// the box itself, where Return does nothing. The Dialog class's bindings see only the box
// itself, not its buttons. Once per interpreter.
void keyboard_to_default_button(Interp& in) {
    constexpr const char* HINT = "message_box_default_button";
    if (in.text("bind", "Dialog", "<FocusIn>").find(HINT) != std::string::npos) return;
    const std::string cmd = in.create_command(HINT, [&in](const Args& a) {
        if (a.empty()) return;
        const std::string box = a[0].str();
        if (box.substr(box.rfind('.') + 1) != "__tk__messagebox" || !in.window_exists(box)) return;
        // The box's own focus event also comes when the keyboard enters one of its buttons.
        if (in.text("focus") != box) return;
        for (const std::string& child : in.children(box)) {
            if (in.text("winfo", "class", child) != "TButton") continue;
            if (in.text(child, "cget", "-default") != "active") continue;
            in.call({"focus", child});
            return;
        }
    });
    in.call({"bind", "Dialog", "<FocusIn>", "+" + cmd + " %W"});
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
    style_boxes(*in, c.title);
    keep_keyboard_with_grab(*in);
    std::vector<Obj> words{"tk_messageBox", "-title", c.title, "-message", c.message, "-icon", icon, "-type", type};
    if (c.kind == MessageKind::YesNo && c.default_answer == DefaultAnswer::No) {
        words.push_back("-default");
        words.push_back("no");
    }
    if (!c.parent.empty() && in->window_exists(c.parent)) {
        words.push_back("-parent");
        words.push_back(c.parent);
    }
    centre_boxes_when_shown(*in);
    keyboard_to_default_button(*in);
    auto r = in->call(words);
    return r.ok && r.text() == "yes";
}

bool show(MessageKind kind, const std::string& title, const std::string& message, const std::string& parent,
          QuestionIcon question_icon = QuestionIcon::Question, DefaultAnswer default_answer = DefaultAnswer::Yes) {
    MessageBoxCall call{kind, title, message, parent, question_icon, default_answer};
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
                QuestionIcon icon, DefaultAnswer default_answer) {
    return show(MessageKind::YesNo, title, message, parent, icon, default_answer);
}

}  // namespace zelvo::tk
