/*
 * Builds what pages share: a transparent frame and a non-owning controller pointer, so the
 * controller must outlive the page.
 */
#include "ui/shell/page.h"

#include "ui/widgets/theme.h"

namespace zelvo::ui {

Page::Page(const Widget& parent, ZelvorantApp& controller)
    : controller_(&controller), frame_(parent, FrameOptions{.fg_color = std::string(TRANSPARENT)}) {}

}  // namespace zelvo::ui
