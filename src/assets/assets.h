// The three built-in images as base64 text (standard alphabet, lines of 200 characters joined by
// line feeds, none after the last), and the decoder that turns them back into image files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The program icon: an .ico file with a 128-pixel 32-bit bitmap (with its mask) and a 256-pixel PNG.
extern const std::string_view LOGO_B64;
// The welcome page's picture: a 1023 x 760 RGBA PNG, opaque, on the window's grey.
extern const std::string_view WELCOME_LOGO_B64;
// The preview placeholder: a 1152 x 720 RGBA PNG, every pixel opaque black.
extern const std::string_view BLACK_B64;

// Standard base64 (RFC 4648) to bytes; line feeds (and carriage returns) are skipped. None for any
// other character outside the alphabet, misplaced padding, or a length that does not fit.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zelvo
