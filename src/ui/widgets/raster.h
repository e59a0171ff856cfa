// Anti-aliased shapes drawn into RGBA pixel buffers: the images behind the rounded widgets.
// Pure code, no Tk: coverage of each pixel comes from the distance of its centre to the shape.
#pragma once

#include <cstdint>
#include <vector>

namespace zelvo::ui::raster {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill);
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<std::uint8_t>& pixels() const { return px_; }
    Rgba at(int x, int y) const;

    // A rounded rectangle at (x, y) of size w x h with corner radius r, blended over the canvas.
    void rounded_rect(double x, double y, double w, double h, double r, Rgba color);
    // A filled circle.
    void circle(double cx, double cy, double radius, Rgba color);
    // A line of the given thickness with round ends.
    void line(double x0, double y0, double x1, double y1, double thickness, Rgba color);

private:
    template <class Dist>
    void paint(int x0, int y0, int x1, int y1, Rgba color, Dist dist);
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

// A rounded box as the widgets draw it: `outside` around it (the parent's colour), a border
// ring of `border` pixels in `border_color`, filled inside with `fill`.
Canvas rounded_box(int width, int height, int radius, int border, Rgba fill, Rgba border_color, Rgba outside);

}  // namespace zelvo::ui::raster
