// What the manual date-fix dialog derives from its list of copies, without any window: the
// folder groups, the names and modification dates its rows show, and the checking of the dates
// typed into them.
#pragma once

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

// Copies grouped by folder, folders in the order their first copy appears, copies in list order;
// a path listed twice is kept once.
std::vector<FolderGroup> group_by_folder(const std::vector<std::string>& files);

// A file name of at most 60 characters whole; a longer one as its first 35, "..." and its last 20.
// Control characters are shown escaped (escape_controls) and counted as written.
std::string display_name(std::string_view full_name);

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
