/*
 * Turns folder paths into comparable forms and decides whether one folder lies within another. A
 * path first becomes absolute and normalised; folding its case and closing it with a separator
 * then gives the key for the text test. folder_within tries that test first and asks the disk
 * through FolderLookup only on a miss, resolving links and climbing from the inner folder towards
 * the root.
 */
#include "ui/selection/folder_key.h"

#include <filesystem>

#include "base/helpers.h"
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
        // When the current folder cannot be read, the path stays relative and is only normalised.
        if (!ec) p = cwd + SEP + p;
    }
    return normalize_path(p);
}

std::string folder_key(std::string_view path) {
    std::string key = fold_case(absolute_form(path));
    // A root already ends in its separator; a second one would give "//", which no key below the
    // root begins with.
    if (key.empty() || !is_sep(key.back())) key += SEP;
    return key;
}

// substr clamps its length, so a key shorter than outer_key simply compares unequal.
bool key_inside(std::string_view key, std::string_view outer_key) { return key.substr(0, outer_key.size()) == outer_key; }

std::string folded_last_name(std::string_view path) { return fold_case(last_component(absolute_form(path))); }

Canonicalizer filesystem_canonicalizer() {
    return [](const std::string& path) -> std::optional<std::string> {
        std::error_code ec;
        auto c = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
        if (ec) return std::nullopt;
        return c.string();
    };
}

FolderLookup disk_lookup() {
    return {filesystem_canonicalizer(), [](const std::string& a, const std::string& b) {
                std::error_code ec;
                return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec) && !ec;
            }};
}

std::string real_form(std::string_view path, const FolderLookup& look) {
    const std::string absolute = absolute_form(path);
    // Calling an empty std::function throws, hence the test before the call.
    auto c = look.canonical ? look.canonical(absolute) : std::nullopt;
    return c ? absolute_form(*c) : absolute;
}

bool reaches_folder(const std::string& real_from, const std::string& real_target, const FolderLookup& look,
                    bool strict) {
    if (!look.same) return false;
    std::string p = real_from;
    if (strict) {
        // A strict search starts one level up, and a root has nothing above it.
        const std::string up = folder_part(p);
        if (up == p) return false;
        p = up;
    }
    // Up to the root, whose folder part is itself.
    for (std::string last; !p.empty() && p != last; last = p, p = folder_part(p))
        if (look.same(p, real_target)) return true;
    return false;
}

bool folder_within(std::string_view path, std::string_view outer, const FolderLookup& look) {
    if (key_inside(folder_key(path), folder_key(outer))) return true;
    return reaches_folder(real_form(path, look), real_form(outer, look), look, false);
}

}  // namespace zelvo::ui
