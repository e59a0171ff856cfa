// The widget set's appearance: scaling factors, appearance mode, default colours and sizes.
#pragma once

#include "tk/fonts.h"

#include <string>
#include <string_view>

namespace zelvo::ui {

using tk::Font;
using tk::FontStyle;
inline constexpr FontStyle NORMAL = FontStyle::Normal;
inline constexpr FontStyle BOLD = FontStyle::Bold;
inline constexpr FontStyle ITALIC = FontStyle::Italic;
inline constexpr FontStyle BOLD_ITALIC = FontStyle::BoldItalic;

// A colour option set to this takes the colour of the widget's parent.
inline constexpr std::string_view TRANSPARENT = "transparent";

// Sizes given in units are multiplied by the widget scaling (widgets, fonts, paddings) or the
// window scaling (window geometry). Set them before the widgets are built; widgets that exist
// keep the sizes they were built with.
void set_widget_scaling(double factor);
double widget_scaling();
void set_window_scaling(double factor);
double window_scaling();
// Units -> pixels with the widget scaling, rounded; window units with the window scaling.
int px(double units);
int window_px(double units);

// "Light" is the only mode; other names are accepted and treated as "Light".
void set_appearance_mode(std::string_view mode);
std::string appearance_mode();

// Defaults of the light appearance; an option left empty takes these.
struct ThemeDefaults {
    std::string window_bg = "#EBEBEB";
    std::string frame_fg = "#DBDBDB";
    std::string text = "#1A1A1A";
    std::string text_disabled = "#A3A3A3";
    std::string button_fg = "#2F7CC2";
    std::string button_hover = "#24639E";
    std::string button_text = "#FFFFFF";
    // A disabled accent button or option menu: grey fill, white text (the accent's disabled look).
    std::string button_fg_disabled = "#BFBFBF";
    std::string button_text_disabled = "#FFFFFF";
    std::string entry_fg = "#FAFAFA";
    std::string entry_border = "#A2A8AD";
    std::string placeholder = "#8A8A8A";
    std::string textbox_fg = "#FAFAFA";
    std::string control_border = "#4A5157";   // check box and radio button rims
    std::string control_fg = "#2F7CC2";       // checked fill
    std::string control_hover = "#24639E";
    std::string checkmark = "#FFFFFF";
    std::string progress_trough = "#B4BABF";
    std::string progress_fg = "#2F7CC2";
    std::string scrollbar_thumb = "#B0B0B0";
    std::string scrollbar_hover = "#8A8A8A";
    std::string menu_fg = "#FFFFFF";
    std::string menu_hover = "#DCE9F5";
    std::string menu_mark = "#0067C0";        // the current value's mark in a drop-down list
    std::string focus_ring = "#1A1A1A";       // the focus ring of controls on a light surface
    std::string family = "Segoe UI";
    int font_size = 13;
    int corner_radius = 6;
};
const ThemeDefaults& theme();

}  // namespace zelvo::ui
