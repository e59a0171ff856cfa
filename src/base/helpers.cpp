#include "base/helpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include <unicode/uchar.h>

namespace zelvo {

namespace {
#ifdef _WIN32
bool is_sep(char c) { return c == '\\' || c == '/'; }
constexpr char SEP = '\\';
#else
bool is_sep(char c) { return c == '/'; }
constexpr char SEP = '/';
#endif
}  // namespace

std::string join_path(std::string_view a, std::string_view b) {
    std::string out(a);
    if (!out.empty() && !is_sep(out.back())) out += SEP;
    out += b;
    return out;
}

std::string full_input_path(std::string_view folder, std::string_view filename) { return join_path(folder, filename); }

std::string_view file_name_part(std::string_view path) {
    size_t pos = std::string_view::npos;
    for (size_t i = path.size(); i-- > 0;) {
        if (is_sep(path[i])) {
            pos = i;
            break;
        }
    }
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string folder_part(std::string_view path) {
    size_t pos = std::string_view::npos;
    for (size_t i = path.size(); i-- > 0;) {
        if (is_sep(path[i])) {
            pos = i;
            break;
        }
    }
    if (pos == std::string_view::npos) return "";
#ifdef _WIN32
    // "D:\app.exe" keeps the drive root whole.
    if (pos == 2 && path[1] == ':') return std::string(path.substr(0, 3));
#endif
    if (pos == 0) return std::string(path.substr(0, 1));
    return std::string(path.substr(0, pos));
}

std::string file_extension(std::string_view filename) {
    size_t dot = filename.rfind('.');
    if (dot == std::string_view::npos) return "";
    if (filename.find_first_not_of('.') > dot) return "";  // only leading dots
    std::string ext(filename.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}



std::optional<std::string> get_image_format_name(std::string_view ext) {
    static constexpr std::pair<std::string_view, std::string_view> FORMATS[] = {
        {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"png", "png"},   {"bmp", "bmp"},   {"heic", "heif"},
        {"heif", "heif"}, {"webp", "webp"}, {"tiff", "tiff"}, {"tif", "tiff"},
    };
    size_t start = ext.find_first_not_of('.');
    if (start == std::string_view::npos) return std::nullopt;
    std::string key(ext.substr(start));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [e, name] : FORMATS)
        if (key == e) return std::string(name);
    return std::nullopt;
}

bool is_non_ascii(std::string_view t) {
    for (char c : t)
        if (static_cast<unsigned char>(c) > 127) return true;
    return false;
}

std::string format_size(std::optional<double> bytes_size) {
    static constexpr std::array<std::string_view, 4> UNITS = {"B", "KB", "MB", "GB"};
    double value = bytes_size.value_or(0.0);
    std::string_view unit = "TB";
    for (std::string_view u : UNITS) {
        if (value < 1024.0) {
            unit = u;
            break;
        }
        value /= 1024.0;
    }
    // to_chars ignores the locale: always a point, never grouping.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string("0.00");
    out += ' ';
    out += unit;
    return out;
}

std::vector<size_t> code_point_starts(std::string_view s) {
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < s.size()) {
        starts.push_back(i);
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        size_t k = 1;
        while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
        i += k;
    }
    return starts;
}

std::string truncate_path(std::string_view p, std::size_t l) {
    auto starts = code_point_starts(p);
    const size_t n = starts.size();
    if (n <= l) return std::string(p);
    const size_t head = l / 2;
    const size_t tail = l - head;
    std::string out(p.substr(0, starts[head]));
    out += "...";
    if (tail > 0) out += p.substr(starts[n - tail]);
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at `i` and its code point; 0 when the bytes there
// start none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t utf8_sequence(std::string_view t, size_t i, unsigned& cp) {
    const auto c = static_cast<unsigned char>(t[i]);
    size_t len = 0;
    unsigned min = 0;
    if (c < 0x80) { cp = c; return 1; }
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1Fu; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0Fu; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07u; min = 0x10000; }
    else return 0;
    if (i + len > t.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(t[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

constexpr unsigned ZERO_WIDTH_JOINER = 0x200D;
constexpr unsigned EMOJI_PRESENTATION_SELECTOR = 0xFE0F;
constexpr unsigned COMBINING_KEYCAP = 0x20E3;
constexpr unsigned NO_CHARACTER = 0x110000;  // past every code point

bool has(unsigned cp, UProperty property) { return u_hasBinaryProperty(static_cast<UChar32>(cp), property) != 0; }

// Characters that break or reorder a line, or that show nothing, so that two different names
// would look the same.
bool shown_escaped(unsigned cp) {
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return cp == '\\' || has(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || has(cp, UCHAR_NONCHARACTER_CODE_POINT);
    }
}

// The digits, '#' and '*' are emoji only as keycaps: an emoji selector after one shows
// nothing unless the keycap follows.
bool keycap_base(unsigned cp) { return (cp >= '0' && cp <= '9') || cp == '#' || cp == '*'; }

// Whether a character hidden by `shown_escaped` is seen here as part of an emoji, between the
// character kept just before it and the one after it. The emoji selector is seen where it turns a
// character shown as text into an emoji (a heart, a keycap); after a letter, or after a character
// already shown as an emoji, it changes nothing. A zero-width joiner is seen where it joins two
// pictographs (the first possibly with its selector or skin tone) into one.
bool seen_in_emoji(unsigned cp, unsigned before, unsigned next) {
    if (before == NO_CHARACTER) return false;
    if (cp == EMOJI_PRESENTATION_SELECTOR)
        return has(before, UCHAR_EMOJI) && !has(before, UCHAR_EMOJI_PRESENTATION) &&
               (!keycap_base(before) || next == COMBINING_KEYCAP);
    if (cp == ZERO_WIDTH_JOINER)
        return (has(before, UCHAR_EXTENDED_PICTOGRAPHIC) || has(before, UCHAR_EMOJI_MODIFIER) ||
                before == EMOJI_PRESENTATION_SELECTOR) &&
               next != NO_CHARACTER && has(next, UCHAR_EXTENDED_PICTOGRAPHIC);
    return false;
}

constexpr char HEX[] = "0123456789abcdef";

void append_hex(std::string& out, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xf];
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    unsigned before = NO_CHARACTER;  // the character kept just before, if any
    while (i < text.size()) {
        unsigned cp = 0;
        const size_t n = utf8_sequence(text, i, cp);
        if (n == 0) {
            // A byte that is no part of a character is shown as the byte it is.
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text[i++]), 2);
            before = NO_CHARACTER;
            continue;
        }
        bool keep = !shown_escaped(cp);
        if (!keep) {
            unsigned next = NO_CHARACTER;
            if (i + n < text.size() && utf8_sequence(text, i + n, next) == 0) next = NO_CHARACTER;
            keep = seen_in_emoji(cp, before, next);
        }
        if (keep) {
            out.append(text.substr(i, n));
            i += n;
            before = cp;
            continue;
        }
        before = NO_CHARACTER;
        i += n;
        switch (cp) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp < 0x80) {
                    out += "\\x";
                    append_hex(out, cp, 2);
                } else if (cp <= 0xFFFF) {
                    out += "\\u";
                    append_hex(out, cp, 4);
                } else {
                    out += "\\U";
                    append_hex(out, cp, 8);
                }
        }
    }
    return out;
}

}  // namespace zelvo
