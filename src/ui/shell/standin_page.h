// The least page that lets the wizard run where the real one does not exist yet: a title and the
// page's Back and Next buttons.
#pragma once

#include <string>

#include "ui/shell/page.h"
#include "ui/widgets/controls.h"

namespace zelvo::ui {

class StandinPage : public Page {
public:
    // An empty `back_to` or `next_to` leaves that button out.
    StandinPage(const Widget& parent, ZelvorantApp& controller, const std::string& title, const std::string& back_to,
                const std::string& next_text, const std::string& next_to);
    Label title;
    Button btn_back, btn_next;
};

}  // namespace zelvo::ui
