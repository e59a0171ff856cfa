/*
 * Checks how the window's scale is found and fitted to the screen. Scale sources are read into a
 * list, the largest value gives the intended size, and a correction factor is set only when that
 * size exceeds the safe part of the screen. The drawing factor then combines scale and correction.
 * The log lines are compared word for word, so a change to their text or rounding fails here.
 */
#include "ui/shell/display_fitting.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelvo::ui;

// The safe area is 95% of the screen's width and 85% of its height, and the tighter side sets the
// target. For 1920x1080 that is 1824x918: 1824 / 1000 = 1.824 and 918 / 750 = 1.224, so the target
// is 1.224 and the factor at scale 1.5 is 1.224 / 1.5 = 0.816.
TEST(DisplayFitting, ShrinksOnlyWhenTheScaleExceedsWhatTheScreenHolds) {
    struct Case {
        int w, h; std::vector<double> scales; std::optional<double> factor; std::vector<std::string> lines;
    } cases[] = {
        {1920, 1080, {1.5}, 0.816,
         {"Display Check - Screen Resolution: 1920x1080 | OS Display Scale: 1.50",
          "Display Check - Intended Window Size: 1500x1125",
          "Display Check - Window exceeds safe limits (1824x918).",
          "Display Check - Target Overall Scale: 1.224 | Widget scaling multiplier applied: 0.816"}},
        {1366, 768, {1.0}, 0.8704,
         {"Display Check - Screen Resolution: 1366x768 | OS Display Scale: 1.00",
          "Display Check - Intended Window Size: 1000x750",
          "Display Check - Window exceeds safe limits (1298x653).",
          "Display Check - Target Overall Scale: 0.870 | Widget scaling multiplier applied: 0.870"}},
        {1920, 1080, {1.0}, std::nullopt,
         {"Display Check - Screen Resolution: 1920x1080 | OS Display Scale: 1.00",
          "Display Check - Intended Window Size: 1000x750",
          "Display Check - Window fits safely within screen limits. No scaling adjustment needed."}},
        // The sources disagree: the larger counts.
        {1920, 1080, {1.2, 1.0}, std::nullopt,
         {"Display Check - Screen Resolution: 1920x1080 | OS Display Scale: 1.20",
          "Display Check - Intended Window Size: 1200x900",
          "Display Check - Window fits safely within screen limits. No scaling adjustment needed."}},
        // No source: scale 1.0, and a narrow screen still shrinks the window.
        {1024, 1200, {}, 0.9728,
         {"Display Check - Screen Resolution: 1024x1200 | OS Display Scale: 1.00",
          "Display Check - Intended Window Size: 1000x750",
          "Display Check - Window exceeds safe limits (973x1020).",
          "Display Check - Target Overall Scale: 0.973 | Widget scaling multiplier applied: 0.973"}},
        // Exactly at the target counts as fitting: 2000 x 0.95 / 1000 = 1.9.
        {2000, 2000, {1.9}, std::nullopt,
         {"Display Check - Screen Resolution: 2000x2000 | OS Display Scale: 1.90",
          "Display Check - Intended Window Size: 1900x1425",
          "Display Check - Window fits safely within screen limits. No scaling adjustment needed."}},
    };
    for (auto& c : cases) {
        auto f = compute_display_fit(c.w, c.h, c.scales);
        EXPECT_EQ(f.log_lines, c.lines) << c.w << "x" << c.h;
        ASSERT_EQ(f.correction.has_value(), c.factor.has_value()) << c.w << "x" << c.h;
        if (c.factor) {
            // The factor comes from unrounded limits: 768 x 0.85 = 652.8 gives 652.8 / 750 =
            // 0.8704, although the log shows 653.
            EXPECT_NEAR(*f.correction, *c.factor, 1e-9);
        }
    }
}

// With a correction the drawing factor is scale times correction, 1.5 x 0.816 = 1.224, so 1000
// units become 1224 pixels. Without one it is the scale itself.
TEST(DisplayFitting, DrawingFactorGivesTheWindowItsPhysicalSize) {
    struct Case { int w, h; double scale; double window_width; } cases[] = {
        {1920, 1080, 1.5, 1224},  // shrunk to the target
        {1920, 1080, 1.0, 1000},  // fits: drawn at the display's own scale
        {3840, 2160, 1.5, 1500},
        {1366, 768, 1.0, 870.4},
    };
    for (auto& c : cases) {
        auto f = compute_display_fit(c.w, c.h, {c.scale});
        EXPECT_NEAR(BASE_WINDOW_WIDTH * f.drawing_factor(), c.window_width, 1e-6) << c.w << "x" << c.h;
    }
}

TEST(DisplayFitting, SourcesThatFailAreLeftOut) {
    std::vector<ScaleSource> sources = {
        [] { return std::optional<double>(1.0); },
        []() -> std::optional<double> { throw std::runtime_error("no user32"); },
        [] { return std::optional<double>(); },
        [] { return std::optional<double>(1.25); },
        nullptr,
    };
    // The source that throws, the one without a value and the null entry add nothing, and the
    // remaining values keep their order.
    EXPECT_EQ(detect_scales(sources), (std::vector<double>{1.0, 1.25}));
}

// The measured value is rounded to whole dots before it is divided by 96. 2560 x 25.4 / 452 is
// about 143.86, which becomes 144 and gives exactly 1.5; unrounded it would give about 1.4985 and
// a window some pixels too small.
TEST(DisplayFitting, MeasuredInchesCountInWholeDots) {
    // What Tk measures from a screen whose size X keeps in whole millimetres.
    struct Case { double pixels_per_inch; double scale; const char* intended; } cases[] = {
        {2560 * 25.4 / 452, 1.5, "1500x1125"},    // 2560 pixels at 144 dpi: 452 mm
        {1366 * 25.4 / 361, 1.0, "1000x750"},     // 1366 pixels at 96 dpi: 361 mm
        {96.0, 1.0, "1000x750"},
        {119.6, 1.25, "1250x938"},
        {191.8, 2.0, "2000x1500"},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(scale_from_pixels_per_inch(c.pixels_per_inch), c.scale) << c.pixels_per_inch;
        auto f = compute_display_fit(3840, 2160, {scale_from_pixels_per_inch(c.pixels_per_inch)});
        EXPECT_EQ(f.log_lines.at(1), std::string("Display Check - Intended Window Size: ") + c.intended);
    }
}
