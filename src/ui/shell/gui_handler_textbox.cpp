// Kept apart so that code using GuiHandler on a plain Tk text widget does not need the widget set.
#include "ui/shell/gui_handler.h"
#include "ui/widgets/controls.h"

namespace zelvo {

GuiHandler::GuiHandler(const ui::TextBox& textbox) : GuiHandler(textbox.text_path()) {}

}  // namespace zelvo
