// The program icon on disk: "Zelvorant_temp_icon.ico" in the private temporary folder, rewritten at
// every start, and the PNG inside it that X11 window icons are made from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

inline constexpr const char* ICON_FILE_NAME = "Zelvorant_temp_icon.ico";

// The icon file's full path; none when no private temporary folder can be had.
std::optional<std::string> icon_file_path();

// Replaces the file at `path` by `bytes` as a whole: written under a temporary name beside it, then
// renamed over it. On failure the old file (if any) stays and `error` says why.
bool write_icon_file(const std::string& path, std::string_view bytes, std::string& error);

// The largest PNG image stored in an .ico file; none when the bytes are no icon file or hold no PNG.
std::optional<std::string> png_from_ico(std::string_view ico);

}  // namespace zelvo
