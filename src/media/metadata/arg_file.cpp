/*
 * Writes arguments so that ExifTool reads back exactly what was passed in. build_arg_file sends
 * each argument through arg_file_line, which keeps a plain one as it is and escapes the others,
 * and gives up on the whole file at the first that cannot be carried.
 */
#include "media/metadata/arg_file.h"

namespace zelvo {

namespace {

bool is_perl_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ExifTool tidies a plain line that looks like a tag assignment ("-TAG = value"): white space
// before the "=" and one blank after it go. True when that would change `arg`.
bool assignment_would_change(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    size_t i = 1;
    while (i < arg.size() && (arg[i] == '-' || arg[i] == ':' || is_word(arg[i]))) ++i;
    if (i == 1) return false;
    if (i < arg.size() && arg[i] == '#') ++i;
    size_t spaces_from = i;
    while (i < arg.size() && is_perl_space(arg[i])) ++i;
    bool had_space = i > spaces_from;
    // Lets the operators "-=", "+=" and "<=" count as assignments too.
    if (i < arg.size() && (arg[i] == '-' || arg[i] == '+' || arg[i] == '<')) ++i;
    if (i >= arg.size() || arg[i] != '=') return false;
    // "-Title =x" and "-Title= x" would change; "-Title=x" would not.
    return had_space || (i + 1 < arg.size() && arg[i + 1] == ' ');
}

}  // namespace

std::optional<std::string> arg_file_line(std::string_view arg) {
    bool plain = !arg.empty() && !is_perl_space(arg.front()) && arg.front() != '#' &&
                 arg.find_first_of("\r\n") == std::string_view::npos && !assignment_would_change(arg);
    if (plain) return std::string(arg);
    // Tested only after the plain case, so "-Title=$5" still passes unchanged.
    if (arg.find_first_of("$@") != std::string_view::npos) return std::nullopt;
    std::string line = "#[CSTR]";
    for (char c : arg) {
        switch (c) {
            // Backslashes are doubled so that a literal "\n" in the argument is not read back as a
            // line feed.
            case '\\': line += "\\\\"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c;
        }
    }
    return line;
}

std::optional<std::string> build_arg_file(const std::vector<std::string>& args) {
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        auto line = arg_file_line(args[i]);
        if (!line) return std::nullopt;
        if (i > 0) file += "\r\n";
        file += *line;
    }
    return file;
}

}  // namespace zelvo
