#include "tk/message_box.h"

#include "tk/interp.h"

#include <iostream>
#include <mutex>

namespace zelvo::tk {

namespace {

std::mutex g_hook_mutex;
MessageBoxHook g_hook;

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
