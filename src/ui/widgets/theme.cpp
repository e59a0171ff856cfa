/*
 * Keeps the process-wide widget and window scaling factors and turns units into whole pixels with
 * them. The appearance mode is fixed, and the default look is one shared constant object. Changing
 * the widget scaling also resets the message font.
 */
#include "ui/widgets/theme.h"

#include "tk/message_box.h"

#include <algorithm>
#include <cmath>

namespace zelvo::ui {

namespace {
double g_widget_scaling = 1.0;
double g_window_scaling = 1.0;
std::string g_mode = "Light";
}  // namespace

void set_widget_scaling(double factor) {
    g_widget_scaling = factor > 0 ? factor : 1.0;
    tk::set_message_font({theme().family, theme().font_size, FontStyle::Normal}, g_widget_scaling);
}
double widget_scaling() { return g_widget_scaling; }
void set_window_scaling(double factor) { g_window_scaling = factor > 0 ? factor : 1.0; }
double window_scaling() { return g_window_scaling; }

// lround rounds halves away from zero: 5 units at scaling 1.5 is 7.5, which gives 8.
int px(double units) { return static_cast<int>(std::lround(units * g_widget_scaling)); }
int window_px(double units) { return static_cast<int>(std::lround(units * g_window_scaling)); }

void set_appearance_mode(std::string_view mode) {
    (void)mode;  // one appearance exists
    g_mode = "Light";
}
std::string appearance_mode() { return g_mode; }

const ThemeDefaults& theme() {
    static const ThemeDefaults t;
    return t;
}

}  // namespace zelvo::ui
