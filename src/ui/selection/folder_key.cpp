#include "ui/selection/folder_key.h"

#include <filesystem>

#include "media/engine/output_layout.h"
#include "tk/text_case.h"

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

}  // namespace

std::string fold_case(std::string_view s) { return tk::fold_case(s); }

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
