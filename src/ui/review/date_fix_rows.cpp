#include "ui/review/date_fix_rows.h"

#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "base/helpers.h"
#include "media/metadata/date_parsing.h"

namespace zelvo::ui {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<FolderGroup> group_by_folder(const std::vector<std::string>& files) {
    std::vector<FolderGroup> groups;
    std::unordered_map<std::string, size_t> index;
    std::unordered_set<std::string> seen;
    for (const auto& path : files) {
        if (!seen.insert(path).second) continue;
        std::string folder = folder_part(path);
        auto [it, added] = index.try_emplace(folder, groups.size());
        if (added) groups.push_back({std::move(folder), {}});
        groups[it->second].paths.push_back(path);
    }
    return groups;
}

std::string display_name(std::string_view full_name) {
    const std::string shown = escape_controls(full_name);
    const auto starts = code_point_starts(shown);
    const size_t n = starts.size();
    if (n <= 60) return shown;
    return shown.substr(0, starts[35]) + "..." + shown.substr(starts[n - 20]);
}

ModDate mod_date(const std::optional<platform::FileTime>& mtime) {
    if (!mtime) return {"", "Unknown"};
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(*mtime));
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return {"", "Unknown"};
#else
    if (!localtime_r(&t, &local)) return {"", "Unknown"};
#endif
    char val[16], disp[16];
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
    for (size_t i = 0; i < names.size() && i < 10; ++i) {
        if (i) msg += "\n";
        msg += escape_controls(names[i]);
    }
    if (names.size() > 10) msg += "\n...and " + std::to_string(names.size() - 10) + " more.";
    return msg;
}

}  // namespace zelvo::ui
