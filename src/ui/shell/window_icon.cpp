/*
 * Gives a window its icon: Tk reads the .ico path itself on win32, while elsewhere the file is
 * loaded whole and the PNG taken out of it is set.
 */
#include "ui/shell/window_icon.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "ui/shell/app_icon.h"
#include "tk/interp.h"
#include "ui/widgets/windows.h"

namespace zelvo {

namespace {
// An empty file gives an empty string; nullopt means the open failed or the stream broke.
std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}
}  // namespace

bool apply_window_icon(ui::Window& window, const std::string& ico_path) {
    if (!window.exists()) return false;
    tk::Interp& in = window.interp();
    if (in.text("tk", "windowingsystem") == "win32") return in("wm", "iconbitmap", window.path(), ico_path).ok;
    auto ico = read_whole(ico_path);
    if (!ico) return false;
    auto png = png_from_ico(*ico);
    return png && window.set_icon_png(*png);
}

}  // namespace zelvo
