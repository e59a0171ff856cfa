#include "ui/selection/folder_key.h"

#include <filesystem>

#include "media/engine/output_layout.h"

namespace zelvo::ui {

namespace {

#ifdef _WIN32
constexpr char SEP = '\\';
bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_absolute(std::string_view p) { return p.size() >= 3 && p[1] == ':' && is_sep(p[2]); }
#else
constexpr char SEP = '/';
bool is_sep(char c) { return c == '/'; }
bool is_absolute(std::string_view p) { return !p.empty() && p[0] == '/'; }
#endif

char32_t lower_code_point(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // À..Þ, not ×
    if (c == 0x130) return U'i';                   // İ
    if (c >= 0x100 && c <= 0x137) return c | 1;    // Ā..ķ in pairs
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;                // Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // А..Я
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string fold_case(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        // Only two-byte sequences hold letters that change; anything else is copied as it is.
        if ((b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            if (c >= 0x80) {
                append_utf8(out, lower_code_point(c));
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(b);
        ++i;
    }
    return out;
}

std::string absolute_form(std::string_view path) {
    std::string p(path);
    if (!is_absolute(p)) {
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        if (!ec) p = cwd + SEP + p;
    }
    return normalize_path(p);
}

std::string folder_key(std::string_view path) {
    std::string key = fold_case(absolute_form(path));
    if (key.empty() || !is_sep(key.back())) key += SEP;
    return key;
}

bool key_inside(std::string_view key, std::string_view outer_key) { return key.substr(0, outer_key.size()) == outer_key; }

std::string folded_last_name(std::string_view path) { return fold_case(last_component(absolute_form(path))); }

}  // namespace zelvo::ui
