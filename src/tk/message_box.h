// Standard message boxes (error, warning, information, yes/no question), all behind one hook so
// tests can answer them without a window.
#pragma once

#include "tk/fonts.h"

#include <functional>
#include <string>

namespace zelvo::tk {

enum class MessageKind { Info, Warning, Error, YesNo };
// The picture a yes/no question shows.
enum class QuestionIcon { Question, Warning };
// The answer of a yes/no question that has the keyboard focus when the box opens, so that
// Return gives it: No where Yes would throw something away.
enum class DefaultAnswer { Yes, No };

struct MessageBoxCall {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string message;
    std::string parent;  // path of the parent window; "" = none (the box stands alone)
    QuestionIcon question_icon = QuestionIcon::Question;
    DefaultAnswer default_answer = DefaultAnswer::Yes;
};

// Answers a box: the return value is the yes/no answer (ignored for the other kinds).
using MessageBoxHook = std::function<bool(const MessageBoxCall&)>;

// The font of the boxes' text, its size multiplied by `scaling` (GUI thread). The boxes are
// as wide as a path of about 80 characters in it needs.
void set_message_font(const Font& font, double scaling);

// Replaces the hook; an empty hook restores the real Tk boxes. Returns the previous hook.
MessageBoxHook set_message_box_hook(MessageBoxHook hook);

// Each shows a modal box on the GUI thread (tk_messageBox) and returns after it is closed.
// `parent` "" places the box on the main window's screen without a parent.
void show_info(const std::string& title, const std::string& message, const std::string& parent = ".");
void show_warning(const std::string& title, const std::string& message, const std::string& parent = ".");
void show_error(const std::string& title, const std::string& message, const std::string& parent = ".");
bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent = ".",
                QuestionIcon icon = QuestionIcon::Question, DefaultAnswer default_answer = DefaultAnswer::Yes);

// Replaces the hook for the life of the object (tests).
class ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook) : old_(set_message_box_hook(std::move(hook))) {}
    ~ScopedMessageBoxHook() { set_message_box_hook(std::move(old_)); }
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxHook old_;
};

}  // namespace zelvo::tk
