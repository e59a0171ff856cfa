/*
 * Folds UTF-8 text to a single letter case and orders names by the result. The folding walks the
 * text one sequence at a time: a strict decoder yields a code point, the case tables map it, and
 * an encoder writes it back, while bytes the decoder refuses are copied through. The ordering
 * folds both names afresh for each comparison.
 */
#include "tk/text_case.h"

#include <tcl.h>

namespace zelvo::tk {

namespace {

// The length of the UTF-8 sequence starting at `s[i]` and its code point, or 0 when it is not a
// valid sequence.
size_t decode(std::string_view s, size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) n = 2, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, c = b & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the last code point. C0 80 gives c = 0
    // with n = 2, below the least value 0x80, so it counts as invalid.
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

void encode(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string fold_case(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const size_t n = decode(s, i, c);
        if (n == 0) {
            // Moves on by a single byte, so a valid sequence right after a stray byte is still
            // decoded.
            out += s[i++];
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c > 0xFFFF) {
            // NTFS and exFAT map case with a table of the first plane only.
            encode(out, c);
        } else {
            // Lower case alone would leave "ς" apart from "σ"; by way of "Σ" both end as "σ".
            const int upper = Tcl_UniCharToUpper(static_cast<int>(c));
            encode(out, static_cast<char32_t>(Tcl_UniCharToLower(upper)));
        }
        i += n;
    }
    return out;
}

bool listed_before(std::string_view a, std::string_view b) { return fold_case(a) < fold_case(b); }

}  // namespace zelvo::tk
