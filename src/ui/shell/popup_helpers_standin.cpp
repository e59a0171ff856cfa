// Stand-in until the shared tooltip and popup icon exist: neither shows anything.
#include "ui/shell/popup_helpers.h"

namespace zelvo::ui {

void attach_tooltip(const Widget&, const std::string&) {}
void apply_popup_icon(Window&) {}

}  // namespace zelvo::ui
