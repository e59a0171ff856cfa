/*
 * Puts the icon file in place by writing a neighbour and renaming it, and separately searches .ico
 * bytes in memory for the largest PNG. The search checks the directory and each image's range
 * against the buffer before reading them.
 */
#include "ui/shell/app_icon.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/constants.h"
#include "base/helpers.h"
#include "platform/platform.h"

namespace zelvo {

std::optional<std::string> icon_file_path() {
    auto dir = platform::private_temp_dir();
    if (!dir) return std::nullopt;
    return join_path(*dir, ICON_FILE_NAME);
}

bool write_icon_file(const std::string& path, std::string_view bytes, std::string& error) {
    // The random part keeps two programs starting together from sharing a temporary file.
    std::string tmp = path + "." + std::to_string(std::random_device{}()) + ".part";
    if (!platform::write_new_private_file(tmp, bytes)) {
        error = tmp + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    if (!platform::replace_file(tmp, path, &why)) {
        error = path + ": " + why;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

namespace {
// Each byte passes through uint8_t first, because a signed char of 0x80 or more would spread its
// sign over the higher bytes. The caller makes sure that four bytes exist at `at`.
uint32_t le32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
}  // namespace

std::optional<std::string> png_from_ico(std::string_view ico) {
    if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return std::nullopt;
    size_t count = le16(ico, 4);
    // Two images, for example, need at least 6 + 16 * 2 = 38 bytes.
    if (ico.size() < 6 + 16 * count) return std::nullopt;
    std::optional<std::string> best;
    unsigned best_size = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        // A width byte of 0 means 256.
        unsigned dim = uint8_t(ico[e]) ? uint8_t(ico[e]) : 256;
        // Held in 64 bits, so the sum of two 32-bit values cannot wrap past the range check.
        uint64_t size = le32(ico, e + 8), offset = le32(ico, e + 12);
        if (offset + size > ico.size() || size < 8) continue;
        std::string_view data = ico.substr(offset, size);
        if (data.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) continue;
        // Among equal widths the first image wins.
        if (!best || dim > best_size) {
            best = std::string(data);
            best_size = dim;
        }
    }
    return best;
}

}  // namespace zelvo
