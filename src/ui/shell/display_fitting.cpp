/*
 * Works out how large the window may be drawn, from plain numbers and without touching a window.
 * detect_scales gathers the usable scales, and compute_display_fit takes the largest, compares it
 * with what the screen allows and records each step as a log line.
 */
#include "ui/shell/display_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvo::ui {

namespace {
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}
}  // namespace

DisplayFit compute_display_fit(int screen_width, int screen_height, const std::vector<double>& detected_scales) {
    DisplayFit f;
    // With no usable scale the display counts as unscaled.
    f.os_scaling = detected_scales.empty() ? 1.0 : *std::max_element(detected_scales.begin(), detected_scales.end());
    const double intended_w = BASE_WINDOW_WIDTH * f.os_scaling;
    const double intended_h = BASE_WINDOW_HEIGHT * f.os_scaling;
    f.log_lines.push_back("Display Check - Screen Resolution: " + std::to_string(screen_width) + "x" +
                          std::to_string(screen_height) + " | OS Display Scale: " + fixed(f.os_scaling, 2));
    f.log_lines.push_back("Display Check - Intended Window Size: " + fixed(intended_w, 0) + "x" + fixed(intended_h, 0));

    f.max_width = screen_width * 0.95;
    f.max_height = screen_height * 0.85;
    // The tighter direction decides, so the window keeps its proportions.
    f.target_overall_scale = std::min(f.max_width / BASE_WINDOW_WIDTH, f.max_height / BASE_WINDOW_HEIGHT);

    // On a 1920 x 1080 screen at scale 1.5 the limits are 1824 x 918, which allow min(1.824,
    // 1.224) = 1.224. The correction is 1.224 / 1.5 = 0.816, and the window shrinks from 1500 x
    // 1125 to 1224 x 918.
    if (f.os_scaling > f.target_overall_scale) {
        f.correction = f.target_overall_scale / f.os_scaling;
        f.log_lines.push_back("Display Check - Window exceeds safe limits (" + fixed(f.max_width, 0) + "x" +
                              fixed(f.max_height, 0) + ").");
        f.log_lines.push_back("Display Check - Target Overall Scale: " + fixed(f.target_overall_scale, 3) +
                              " | Widget scaling multiplier applied: " + fixed(*f.correction, 3));
    } else {
        f.log_lines.push_back(
            "Display Check - Window fits safely within screen limits. No scaling adjustment needed.");
    }
    return f;
}

double scale_from_pixels_per_inch(double pixels_per_inch) { return std::round(pixels_per_inch) / REFERENCE_DPI; }

std::vector<double> detect_scales(const std::vector<ScaleSource>& sources) {
    std::vector<double> out;
    for (const auto& source : sources) {
        try {
            // Calling an empty std::function would throw.
            if (!source) continue;
            // Zero, negative and NaN values all fail this test.
            if (auto v = source(); v && *v > 0) out.push_back(*v);
        } catch (...) {
            // A source that cannot tell is simply left out.
        }
    }
    return out;
}

}  // namespace zelvo::ui
