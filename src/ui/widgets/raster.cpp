/*
 * Blends shapes into a buffer of four bytes per pixel, stored row by row. A shape hands paint() a
 * box of pixels to visit and a function giving the signed distance to its outline, negative
 * inside; paint() clips the box, turns distance into coverage and mixes the colour in. Shapes
 * drawn later lie over earlier ones, and rounded_box() relies on that to make a border from two
 * filled boxes.
 */
#include "ui/widgets/raster.h"

#include <algorithm>
#include <cmath>

namespace zelvo::ui::raster {

namespace {

// Goes from a to b by the share t, which has to be within 0 to 1 for the result to fit a byte.
// mix(0, 255, 0.5) gives 127.5, rounded to 128.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

}  // namespace

// Sizes below 1 become 1, so the buffer is never empty. px_ is sized from w_ and h_, which
// therefore have to stay declared before it.
Canvas::Canvas(int width, int height, Rgba fill)
    : w_(std::max(1, width)), h_(std::max(1, height)), px_(static_cast<size_t>(w_) * h_ * 4) {
    for (size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = fill.r;
        px_[i + 1] = fill.g;
        px_[i + 2] = fill.b;
        px_[i + 3] = fill.a;
    }
}

// Does no range check: x must be in 0 to width() - 1 and y in 0 to height() - 1.
Rgba Canvas::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * w_ + x) * 4;
    return {px_[i], px_[i + 1], px_[i + 2], px_[i + 3]};
}

// x1 and y1 are exclusive. The box may reach past the canvas, but it must cover the whole shape
// with its soft edge, or the shape is cut off.
template <class Dist>
void Canvas::paint(int x0, int y0, int x1, int y1, Rgba c, Dist dist) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(w_, x1);
    y1 = std::min(h_, y1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Signed distance of the pixel centre; a one-pixel ramp gives the smooth edge.
            double d = dist(x + 0.5, y + 0.5);
            // A centre 0.25 outside the outline is covered by 0.25, one on it by half, and one 0.5
            // or more inside fully. The colour's own alpha then scales that.
            double cover = std::clamp(0.5 - d, 0.0, 1.0) * (c.a / 255.0);
            if (cover <= 0) continue;
            size_t i = (static_cast<size_t>(y) * w_ + x) * 4;
            px_[i] = mix(px_[i], c.r, cover);
            px_[i + 1] = mix(px_[i + 1], c.g, cover);
            px_[i + 2] = mix(px_[i + 2], c.b, cover);
            // Alpha moves towards 255 by the same share, so an opaque canvas stays opaque.
            px_[i + 3] = mix(px_[i + 3], 255, cover);
        }
    }
}

void Canvas::rounded_rect(double x, double y, double w, double h, double r, Rgba color) {
    if (w <= 0 || h <= 0) return;
    // A radius above half the shorter side is cut to it, which gives fully round ends.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    double cx = x + w / 2, cy = y + h / 2, hx = w / 2 - r, hy = h / 2 - r;
    paint(static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(y)) - 1,
          static_cast<int>(std::ceil(x + w)) + 1, static_cast<int>(std::ceil(y + h)) + 1, color,
          [=](double px, double py) {
              // Measured from an inner box smaller by r on each side. For 20 x 10 at the origin
              // with r = 4, hx is 6 and hy is 1; the centre (0.5, 5) has qx = 3.5 and qy = -1, so
              // its distance is 3.5 - 4 = -0.5 and the pixel is fully covered.
              double qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
              double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
              return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
          });
}

void Canvas::circle(double cx, double cy, double radius, Rgba color) {
    paint(static_cast<int>(cx - radius) - 1, static_cast<int>(cy - radius) - 1, static_cast<int>(cx + radius) + 2,
          static_cast<int>(cy + radius) + 2, color,
          [=](double px, double py) { return std::hypot(px - cx, py - cy) - radius; });
}

void Canvas::line(double x0, double y0, double x1, double y1, double thickness, Rgba color) {
    double half = thickness / 2;
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    paint(static_cast<int>(std::min(x0, x1) - half) - 1, static_cast<int>(std::min(y0, y1) - half) - 1,
          static_cast<int>(std::max(x0, x1) + half) + 2, static_cast<int>(std::max(y0, y1) + half) + 2, color,
          [=](double px, double py) {
              // Position along the line of the nearest point, held to the two ends, which makes
              // them round. A line of no length would divide by zero, so it becomes a dot at its
              // start.
              double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0.0;
              return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)) - half;
          });
}

Canvas rounded_box(int width, int height, int radius, int border, Rgba fill, Rgba border_color, Rgba outside) {
    Canvas c(width, height, outside);
    if (border > 0) {
        c.rounded_rect(0, 0, width, height, radius, border_color);
        // The inner radius shrinks by the border, so the ring keeps its width around the corners:
        // radius 6 with border 2 leaves 4. When the border uses up the whole box, this call draws
        // nothing and the box stays in the border colour.
        c.rounded_rect(border, border, width - 2.0 * border, height - 2.0 * border, std::max(0, radius - border), fill);
    } else {
        c.rounded_rect(0, 0, width, height, radius, fill);
    }
    return c;
}

}  // namespace zelvo::ui::raster
