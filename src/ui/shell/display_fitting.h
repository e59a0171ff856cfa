// Fitting the 1000 x 750 unit main window to the screen: the display scale is the largest that
// any source reports, and when the window would not fit at that scale (95 % of the screen width,
// 85 % of its height) everything the widget set draws is shrunk by one correction factor.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::ui {

inline constexpr int BASE_WINDOW_WIDTH = 1000;
inline constexpr int BASE_WINDOW_HEIGHT = 750;
inline constexpr double REFERENCE_DPI = 96.0;

struct DisplayFit {
    double os_scaling = 1.0;
    double max_width = 0, max_height = 0;
    double target_overall_scale = 1.0;
    std::optional<double> correction;  // set only when the window does not fit
    std::vector<std::string> log_lines;  // the "Display Check - " lines, in order

    // The factor our widget set must draw with. It sizes in plain pixels and knows nothing of
    // the display scale, so the scale is applied here along with the correction: the window
    // ends up 1000 x os_scaling pixels wide when that fits, else 1000 x target_overall_scale.
    double drawing_factor() const { return os_scaling * correction.value_or(1.0); }
};

DisplayFit compute_display_fit(int screen_width, int screen_height, const std::vector<double>& detected_scales);

// The display scale of a screen with `pixels_per_inch`. Resolutions come in whole dots per inch,
// but X keeps a screen's size in whole millimetres, so Tk measures 143.86 for a 144 dpi screen:
// rounded back, the window gets the size its scale promises (1500 x 1125 at 150 %).
double scale_from_pixels_per_inch(double pixels_per_inch);

// A source of the display scale; none when it cannot tell. A source that throws counts as none.
using ScaleSource = std::function<std::optional<double>()>;

// Asks each source in turn, leaving out those that fail.
std::vector<double> detect_scales(const std::vector<ScaleSource>& sources);

}  // namespace zelvo::ui
