// Where a copy without a capture date finds one: its file name, then the names of its folders.
#pragma once

#include <optional>
#include <string>

namespace zelvo::run {

struct FoundDate {
    std::string date;    // "YYYY:MM:DD 12:00:00"
    std::string method;  // "Filename (YYYY)", "Folder-Full '<folder>'" or "Folder-Partial '<folder>'"
};

// Searches the file name of `output_path`, then full dates in its folder names from the
// innermost outwards, then partial dates in the same walk. The walk stays inside the copy's
// own mirror: it visits the folders below `out_folder` (the input's sub-folder included) and
// never the output folder itself or anything above it.
std::optional<FoundDate> find_date_for_copy(const std::string& output_path, const std::string& out_folder);

}  // namespace zelvo::run
