// Frames: plain or rounded, coloured or transparent, and scrollable.
#pragma once

#include "ui/widgets/widget.h"

#include <string>

namespace zelvo::ui {

struct FrameOptions {
    int width = 0, height = 0;  // units; the size when the frame has no children or !propagate
    std::string fg_color;       // "" = theme frame colour; TRANSPARENT = the parent's colour
    int corner_radius = -1;     // -1 = theme default (0 when transparent)
    int border_width = 0;
    std::string border_color;
    bool propagate = true;      // false: keep width x height whatever the children need
};

class Frame : public Widget {
public:
    Frame() = default;
    Frame(const Widget& parent, const FrameOptions& o = {});
    void set_fg_color(const std::string& color);
};

struct ScrollableFrameOptions {
    int width = 200, height = 200;  // units
    std::string fg_color;           // "" = theme frame colour; TRANSPARENT = the parent's
    int corner_radius = -1;
    int border_width = 0;
    std::string border_color;
    std::string scrollbar_color, scrollbar_hover_color;
};

// A vertically scrolling area. Children are made with the ScrollableFrame as their parent and
// packed or gridded into it like into a frame. The mouse wheel scrolls it while the pointer is
// over it or any of its children.
class ScrollableFrame : public Widget {
public:
    ScrollableFrame() = default;
    ScrollableFrame(const Widget& parent, const ScrollableFrameOptions& o = {});
    // Scroll position, 0.0 = top.
    void scroll_to(double fraction);
    std::pair<double, double> view() const;
    void scroll_units(int units);
    // Scrolls as little as needed to show the window `path`, made inside this frame, whole (its
    // top when it is taller than the view).
    void see(const std::string& path);
};

}  // namespace zelvo::ui
