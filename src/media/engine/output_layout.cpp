/*
 * Works out, from path text, where an output goes and what it is called. Paths are split into a
 * prefix and components, cleaned of "." and "..", and joined again with the system's separator.
 * output_sub_folder() builds on this to mirror the input tree below the output folder, while
 * split_name(), output_extension() and fallback_path_for() settle the file name. Nothing here
 * touches the disk, except that relative_folder() asks for the current directory when given a
 * relative path.
 */
#include "media/engine/output_layout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "base/constants.h"
#include "base/helpers.h"

namespace zelvo {

namespace {

#ifdef _WIN32
constexpr char SEP = '\\';
bool is_sep(char c) { return c == '\\' || c == '/'; }
#else
constexpr char SEP = '/';
bool is_sep(char c) { return c == '/'; }
#endif

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits off what a path starts with that is not a plain component: a drive ("C:") and a leading
// separator. The rest is returned as components.
struct SplitPath {
    std::string prefix;  // "", "/", "C:", "C:\\"
    bool absolute = false;
    std::vector<std::string> parts;
};

// Repeated and trailing separators yield no empty components: on Windows "C:/a//b/" becomes the
// prefix "C:\" with the parts "a" and "b".
SplitPath split_path(std::string_view path) {
    SplitPath sp;
    size_t i = 0;
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        sp.prefix = std::string(path.substr(0, 2));
        i = 2;
    }
#endif
    if (i < path.size() && is_sep(path[i])) {
        sp.absolute = true;
        sp.prefix += SEP;
    }
    std::string cur;
    for (; i < path.size(); ++i) {
        if (is_sep(path[i])) {
            if (!cur.empty()) sp.parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    if (!cur.empty()) sp.parts.push_back(std::move(cur));
    return sp;
}

std::string join_parts(const std::string& prefix, const std::vector<std::string>& parts) {
    std::string out = prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += SEP;
        out += parts[i];
    }
    // An empty result would not name a folder, so "a/.." and two equal folders in
    // relative_folder() both come out as ".".
    return out.empty() ? "." : out;
}

std::vector<std::string> normal_parts(const SplitPath& sp) {
    std::vector<std::string> out;
    for (const auto& p : sp.parts) {
        if (p == ".") continue;
        if (p == "..") {
            // A ".." cancels the component before it, but not an earlier ".." that was kept:
            // "a/../../b" becomes "../b".
            if (!out.empty() && out.back() != "..") out.pop_back();
            else if (!sp.absolute) out.push_back(p);  // "/.." stays "/"
            continue;
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::string normalize_path(std::string_view path) {
    SplitPath sp = split_path(path);
    return join_parts(sp.prefix, normal_parts(sp));
}

std::string last_component(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !is_sep(path[i - 1])) --i;
    return std::string(path.substr(i));
}

std::string relative_folder(std::string_view root, std::string_view top_folder) {
    auto absolute = [](std::string_view p) {
        SplitPath sp = split_path(p);
        // Both paths must start from the same point to be compared by component, so a relative one
        // is placed under the current directory.
        if (!sp.absolute) {
            std::error_code ec;
            std::string cwd = std::filesystem::current_path(ec).string();
            sp = split_path(cwd + SEP + std::string(p));
        }
        return normal_parts(sp);
    };
    std::vector<std::string> r = absolute(root), t = absolute(top_folder);
    size_t common = 0;
    while (common < r.size() && common < t.size() && r[common] == t[common]) ++common;
    std::vector<std::string> rel;
    // One ".." for each level of the top folder below the common part, then down to `root`. From
    // "/in/x" to "/in/a/b" gives "../a/b"; from "/in" it is "a/b".
    for (size_t i = common; i < t.size(); ++i) rel.emplace_back("..");
    for (size_t i = common; i < r.size(); ++i) rel.push_back(r[i]);
    return join_parts("", rel);
}

std::string output_sub_folder(std::string_view out_folder, std::string_view top_folder, std::string_view root) {
    std::string joined(out_folder);
    for (const std::string& part : {last_component(top_folder), relative_folder(root, top_folder)}) {
        // last_component() returns nothing for a top folder that ends in a separator or is a root;
        // such a part adds no level.
        if (part.empty()) continue;
        joined = join_path(joined, part);
    }
    return normalize_path(joined);
}

NameParts split_name(std::string_view filename) {
    size_t dot = filename.rfind('.');
    // Leading dots do not start an extension: ".hidden" and ".." stay whole, while "a.b.jpg"
    // splits into "a.b" and ".jpg".
    if (dot == std::string_view::npos || filename.find_first_not_of('.') > dot) return {std::string(filename), ""};
    return {std::string(filename.substr(0, dot)), std::string(filename.substr(dot))};
}

std::string output_extension(bool is_img, std::string_view ext, std::string_view vid_f) {
    if (is_img) return ".jpg";
    // The mixed modes keep an input that is already .mov or .mp4 in its own container and send
    // other types to the one named. `ext` has to be in lower case to match.
    if (vid_f == "Mixed (+mp4)") return ext == ".mov" ? ".mov" : ".mp4";
    if (vid_f == "Mixed (+mov)") return ext == ".mp4" ? ".mp4" : ".mov";
    if (vid_f == "as original") return std::string(ext);
    size_t first = vid_f.find_first_not_of('.');
    // Leading dots are dropped before one is added, so "mkv" and ".mkv" both give ".mkv".
    return "." + std::string(first == std::string_view::npos ? std::string_view{} : vid_f.substr(first));
}

std::string fallback_path_for(std::string_view output_path, std::string_view name, std::string_view ext,
                              std::string_view final_ext) {
    // A fall-back copy holds the input's bytes, so it needs the input's extension: "a.png" meant
    // for "a.jpg" is copied as "a.png". When both extensions agree, the planned path serves.
    if (ext == lower(final_ext)) return std::string(output_path);
    return join_path(folder_part(output_path), std::string(name) + std::string(ext));
}

}  // namespace zelvo
