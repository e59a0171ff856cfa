// A message box shown before (or without) the main window, from an interpreter of its own; where no
// display can be opened, the text goes to standard error instead.
#pragma once

#include <string>

namespace zelvo {

enum class BoxIcon { Warning, Error };

// Waits until the user closes the box. False when no box could be shown (the text was then
// written to standard error, prefixed with the title).
bool show_standalone_message_box(const std::string& title, const std::string& message, BoxIcon icon);

// Whether a Tk main window can be made here: a display can be opened. When not, `why` says why.
bool display_available(std::string* why = nullptr);

}  // namespace zelvo
