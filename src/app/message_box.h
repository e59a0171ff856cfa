// Message boxes shown before (or without) the main window, from a Tk interpreter of their own;
// where no display can be opened, the text goes to standard error instead.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelvo {

// Waits until the user closes the box. False when no box could be shown (the title and the text
// were then written to standard error).
bool show_standalone_message_box(const std::string& title, const std::string& message, platform::MessageIcon icon);

// Makes platform::show_message_box use show_standalone_message_box.
void install_tk_message_box();

// Whether Tk can open a display here; when not, `why` says why.
bool display_available(std::string* why = nullptr);

}  // namespace zelvo
