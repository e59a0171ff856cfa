/*
 * Prepares what a list of files with editable dates shows, and checks the dates typed into it.
 * Paths are grouped by folder and sorted in tree order, long names are shortened in the middle to
 * fit a width the caller tests, and modification times become date text. Typed dates are then
 * sorted into valid, invalid and empty, and the invalid names feed a message for the user. The
 * functions share no state.
 */
#include "ui/review/date_fix_rows.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "base/helpers.h"
#include "media/metadata/date_parsing.h"
#include "tk/text_case.h"

namespace zelvo::ui {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The names along a folder path, its root first.
std::vector<std::string_view> path_names(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        // Empty names are dropped, so a leading, doubled or trailing separator changes nothing:
        // "/a//b/" gives "a" and "b".
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Names in the folder tree's order; names that fold alike by their bytes, so that the order is
// the same on every run.
bool name_before(std::string_view a, std::string_view b) {
    if (tk::listed_before(a, b)) return true;
    if (tk::listed_before(b, a)) return false;
    return a < b;
}

// Folders as the folder tree shows them: a folder before the folders inside it.
bool folder_before(std::string_view a, std::string_view b) {
    const auto x = path_names(a), y = path_names(b);
    // Compared name by name, not as whole strings: there '-' sorts below '/', which would put
    // "a-b" between "a" and "a/c".
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), name_before);
}

}  // namespace

std::vector<FolderGroup> group_by_folder(const std::vector<std::string>& files) {
    std::vector<FolderGroup> groups;
    std::unordered_map<std::string, size_t> index;
    std::unordered_set<std::string> seen;
    for (const auto& path : files) {
        // A path listed twice gets one row.
        if (!seen.insert(path).second) continue;
        std::string folder = folder_part(path);
        // The map holds positions, not pointers, because the vector may move its groups as it
        // grows. The positions hold only until the sort below.
        auto [it, added] = index.try_emplace(folder, groups.size());
        if (added) groups.push_back({std::move(folder), {}});
        groups[it->second].paths.push_back(path);
    }
    // The run finds its copies in no steady order: the rows follow the folder tree instead.
    std::sort(groups.begin(), groups.end(),
              [](const FolderGroup& a, const FolderGroup& b) { return folder_before(a.folder, b.folder); });
    for (auto& g : groups)
        std::sort(g.paths.begin(), g.paths.end(), [](const std::string& a, const std::string& b) {
            return name_before(file_name_part(a), file_name_part(b));
        });
    return groups;
}

// Keeps as many characters as `fits` accepts, with the last `keep_tail` held back from the cut.
// The search relies on `fits` refusing every candidate longer than one it has refused.
std::string shorten_middle(std::string_view text, std::size_t keep_tail,
                           const std::function<bool(std::string_view)>& fits) {
    if (fits(text)) return std::string(text);
    static constexpr std::string_view ELLIPSIS = "\u2026";
    const auto starts = code_point_starts(text);
    const std::size_t n = starts.size();
    const std::size_t tail = std::min(keep_tail, n);
    const std::size_t head = n - tail;  // the characters that may go
    const auto at = [&](std::size_t cp) { return cp < n ? starts[cp] : text.size(); };
    // `kept` characters of the head: the larger half from its start, the rest from its end.
    const auto candidate = [&](std::size_t kept) {
        // For "IMG_20240101.jpg" with a tail of 4, the head is 12; keeping 5 of it takes 3 from
        // the front and 2 from the back: "IMG…01.jpg".
        const std::size_t front = (kept + 1) / 2, back = kept / 2;
        return std::string(text.substr(0, at(front))) + std::string(ELLIPSIS) +
               std::string(text.substr(at(head - back)));
    };
    // Not even the ellipsis and the tail fit, or the tail is the whole text: try again with no
    // protected tail. That second call cannot recurse further, and at worst returns the ellipsis
    // alone, fitting or not.
    if (head == 0 || !fits(candidate(0))) {
        if (tail == 0) return std::string(ELLIPSIS);
        return shorten_middle(text, 0, fits);
    }
    // Stops at head - 1, since keeping the whole head would add an ellipsis with nothing left out.
    std::size_t lo = 0, hi = head - 1;  // candidate(lo) fits; a longer one may
    while (lo < hi) {
        // Rounded up so that `lo = mid` always advances; rounded down, lo = 3 and hi = 4 would
        // repeat forever.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(candidate(mid)))
            lo = mid;
        else
            hi = mid - 1;
    }
    return candidate(lo);
}

std::string row_file_name(std::string_view path) { return escape_controls(file_name_part(path)); }

// Counts code points from the last folder name's separator to the end, trailing separators
// included: "/home/me/Photos/" gives 8, for "/Photos/".
std::size_t folder_tail(std::string_view folder) {
    std::string_view f = folder;
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.remove_suffix(1);
    const std::size_t sep = f.find_last_of("/\\");
    const std::string_view tail = sep == std::string_view::npos ? folder : folder.substr(sep);
    return code_point_starts(tail).size();
}

std::size_t extension_tail(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".nomedia", has no extension to protect.
    if (dot == std::string_view::npos || dot == 0) return 0;
    return code_point_starts(name.substr(dot)).size();
}

ModDate mod_date(const std::optional<platform::FileTime>& mtime) {
    if (!mtime) return {"", "Unknown"};
    const auto t = static_cast<std::time_t>(mtime->seconds);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return {"", "Unknown"};
#else
    if (!localtime_r(&t, &local)) return {"", "Unknown"};
#endif
    char val[16], disp[16];
    // strftime returns 0 when the text does not fit its buffer, whose contents are then unusable.
    if (std::strftime(val, sizeof val, "%Y%m%d", &local) == 0 || std::strftime(disp, sizeof disp, "%Y-%m-%d", &local) == 0)
        return {"", "Unknown"};
    return {val, disp};
}

ModDate mod_date_of(const std::string& path) {
    auto times = platform::get_file_times(path);
    return mod_date(times ? std::optional(times->mtime) : std::nullopt);
}

DateCheck check_dates(const std::vector<std::pair<std::string, std::string>>& typed) {
    DateCheck out;
    for (const auto& [path, text] : typed) {
        // Blank input counts as empty, not as invalid, so it never reaches the message about wrong
        // formats.
        const std::string_view t = trimmed(text);
        if (t.empty()) {
            ++out.empty;
            continue;
        }
        if (auto date = format_user_date(t))
            out.valid.emplace_back(path, std::move(*date));
        else
            out.invalid_names.emplace_back(file_name_part(path));
    }
    return out;
}

std::string invalid_dates_message(const std::vector<std::string>& names) {
    std::string msg =
        "Please ensure you have entered a valid date format (use YYYYMMDD, YYYY-MM-DD, etc.) for the following "
        "files:\n";
    // Lists ten names at most: twelve give ten lines and "...and 2 more."
    for (size_t i = 0; i < names.size() && i < 10; ++i) {
        if (i) msg += "\n";
        msg += escape_controls(names[i]);
    }
    if (names.size() > 10) msg += "\n...and " + std::to_string(names.size() - 10) + " more.";
    return msg;
}

}  // namespace zelvo::ui
