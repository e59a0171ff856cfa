// Where on the screen windows may go.
#pragma once

#include <optional>
#include <string>

namespace zelvo::tk {

class Interp;

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

// The screen less the panels and task bars the system keeps for itself; the whole screen when
// the system does not tell.
ScreenArea work_area(Interp& in);

// How far the inside of the shown top-level window `path` lies from the corner of the frame the
// window manager draws around it (left, top); none when the window is not shown or has no frame.
struct FrameOffset {
    int left = 0, top = 0;
};
std::optional<FrameOffset> frame_offset(Interp& in, const std::string& path);

}  // namespace zelvo::tk
