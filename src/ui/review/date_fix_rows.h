// What the manual date-fix dialog derives from its list of copies, without any window: the
// folder groups, the names and modification dates its rows show, and the checking of the dates
// typed into them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_times.h"

namespace zelvo::ui {

struct FolderGroup {
    std::string folder;
    std::vector<std::string> paths;
};

// Copies grouped by folder, in the order of the folder tree (a folder before those inside it,
// folders and file names by tk::listed_before), the same whatever the list's order; a path
// listed twice is kept once.
std::vector<FolderGroup> group_by_folder(const std::vector<std::string>& files);

// A text that `fits` refuses, shortened in its middle with "…" to the longest form `fits` takes.
// The last `keep_tail` characters (code points) stay whole while anything else can still go:
// a folder's last name, a file's extension. When even "…" and that tail do not fit, the whole
// text is shortened in its middle instead.
std::string shorten_middle(std::string_view text, std::size_t keep_tail,
                           const std::function<bool(std::string_view)>& fits);
// A copy's file name as its row shows it, before any shortening: control characters escaped.
std::string row_file_name(std::string_view path);
// The characters a folder path keeps whole: its last name with the separator before it.
std::size_t folder_tail(std::string_view folder);
// The characters a file name keeps whole: its extension with the dot ("" for none).
std::size_t extension_tail(std::string_view name);

// A modification date as the rows show it: "YYYYMMDD" for the entries, "YYYY-MM-DD" for the
// label, in local time; "" and "Unknown" when there is none.
struct ModDate {
    std::string val;
    std::string disp;
};
ModDate mod_date(const std::optional<platform::FileTime>& mtime);
// The same read from the file now.
ModDate mod_date_of(const std::string& path);

// The dates typed for the copies, checked for submission.
struct DateCheck {
    std::vector<std::pair<std::string, std::string>> valid;  // path -> "YYYY:MM:DD 12:00:00"
    std::vector<std::string> invalid_names;                  // file names, in list order
    int empty = 0;
};
// `typed`: (path, entry text) in the dialog's order. Blanks at the ends are ignored; an entry
// left empty is neither valid nor invalid.
DateCheck check_dates(const std::vector<std::pair<std::string, std::string>>& typed);

// The "Invalid Dates" warning's text: at most ten names, then how many more there are.
std::string invalid_dates_message(const std::vector<std::string>& names);

}  // namespace zelvo::ui
