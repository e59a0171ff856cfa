// Fonts: families with fall-backs for the ones this system may lack, sizes in pixels scaled by
// the widget scaling, and metrics.
#pragma once

#include "tk/obj.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::tk {

class Interp;

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A font as the widgets take it. size is in the widget set's units (pixels at scaling 1.0);
// 0 means the default size, an empty family the default family.
struct Font {
    std::string family;
    int size = 0;
    FontStyle style = FontStyle::Normal;
};

// The families tried for `requested`, in order: "Segoe UI" (and "Segoe UI Variable Display") ->
// "Noto Sans", "DejaVu Sans"; "Consolas" -> "DejaVu Sans Mono". Other names stand alone.
std::vector<std::string> family_candidates(std::string_view requested);
// The first candidate found in `installed` (compared without case), else `requested` itself,
// which Tk then maps to its own nearest font.
std::string choose_family(std::string_view requested, const std::vector<std::string>& installed);

// The family Tk should use for `requested` on this display (installed families are read once
// per interpreter).
std::string resolve_family(Interp& in, std::string_view requested);

// The font description list {family -pixels ?bold? ?italic?} for Tk, the size multiplied by
// `scaling`. An empty family or size 0 takes the given defaults.
Obj font_obj(Interp& in, const Font& font, double scaling, std::string_view default_family = "Segoe UI",
             int default_size = 13);

struct FontMetrics {
    int ascent = 0, descent = 0, linespace = 0;
};
FontMetrics font_metrics(Interp& in, const Obj& font);
// Width in pixels of `text` drawn in `font`.
int measure_text(Interp& in, const Obj& font, std::string_view text);

}  // namespace zelvo::tk
