/*
 * Derives a date from an output path alone, without opening the file. The path is brought to
 * forward slashes and cut into names, which are tried in order until one yields a date; the
 * returned method text records which name that was and how it matched.
 */
#include "run/date_search.h"

#include <algorithm>
#include <vector>

#include "base/helpers.h"
#include "media/engine/output_layout.h"
#include "media/metadata/date_parsing.h"

namespace zelvo::run {

namespace {

std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and doubled or trailing slashes do not
// upset the comparison of folders.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The folders of `dir` below `out_folder`, innermost first; none when `dir` lies elsewhere.
std::vector<std::string> mirror_folders(const std::string& dir, const std::string& out_folder) {
    std::vector<std::string> d = split(slashes(normalize_path(dir)));
    std::vector<std::string> o = split(slashes(normalize_path(out_folder)));
    // Compares whole names rather than characters, so "/out2/x" does not count as below "/out".
    // For "/out/2019/May" under "/out", the rest is "2019", "May", returned as "May", "2019".
    if (d.size() < o.size() || !std::equal(o.begin(), o.end(), d.begin())) return {};
    std::vector<std::string> below(d.begin() + static_cast<std::ptrdiff_t>(o.size()), d.end());
    std::reverse(below.begin(), below.end());
    return below;
}

}  // namespace

std::optional<FoundDate> find_date_for_copy(const std::string& output_path, const std::string& out_folder) {
    const std::string p = slashes(output_path);
    const auto slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (auto d = extract_date_from_string(name, "YYYY")) return FoundDate{*d, "Filename (YYYY)"};

    const std::string dir = slash == std::string::npos ? std::string() : folder_part(output_path);
    const std::vector<std::string> folders = mirror_folders(dir, out_folder);
    for (const auto& part : folders)
        if (auto d = extract_date_from_string(part, "YYYY")) return FoundDate{*d, "Folder-Full '" + part + "'"};
    // A second walk rather than a second test in the first one: a full date in an outer folder
    // must win over a partial date in an inner one.
    for (const auto& part : folders)
        if (auto d = extract_date_from_string(part, "YYYY", true)) return FoundDate{*d, "Folder-Partial '" + part + "'"};
    return std::nullopt;
}

}  // namespace zelvo::run
