/*
 * Decodes base64 through a lookup table built at compile time. Each symbol adds six bits to a
 * buffer, and a byte is taken out as soon as eight are there.
 */
#include "assets/assets.h"

#include <array>

namespace zelvo {

namespace {
constexpr std::array<signed char, 256> make_table() {
    std::array<signed char, 256> t{};
    // -1 marks characters outside the alphabet, since 0 is the value of 'A'.
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto TABLE = make_table();
}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    size_t symbols = 0;  // alphabet characters and padding, line breaks left out
    size_t padding = 0;
    for (char ch : text) {
        if (ch == '\n' || ch == '\r') continue;
        ++symbols;
        if (ch == '=') {
            ++padding;
            continue;
        }
        if (padding) return std::nullopt;  // data after padding
        signed char v = TABLE[static_cast<unsigned char>(ch)];
        if (v < 0) return std::nullopt;
        // "TQ==" runs so: T is 19 and Q is 16, making 1232 in twelve bits; shifted right by 4 that
        // is 77, the byte 'M', with 4 bits left over. Older bits drop off the top of the unsigned
        // buffer harmlessly.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Empty text passes these checks and decodes to an empty string, not to none.
    if (symbols % 4 != 0 || padding > 2) return std::nullopt;
    // One or two '=' must stand for exactly the bits left over.
    if ((padding == 1 && bits != 2) || (padding == 2 && bits != 4) || (padding == 0 && bits != 0)) return std::nullopt;
    return out;
}

}  // namespace zelvo
