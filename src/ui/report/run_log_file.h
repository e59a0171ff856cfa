// Saving the run log into the output folder: written whole under a temporary name there, then
// given its real name, never over a file that already has that name.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace zelvo::ui {

struct RunLogSave {
    bool ok = false;
    std::string path;   // the file's full path (also when saving failed)
    std::string error;  // the system's reason when !ok
    // Saved in the fall-back folder because it could not be saved in the output folder, for the
    // reason `output_error`.
    bool elsewhere = false;
    std::string output_error;
    std::string fallback_error;  // why the fall-back folder did not take it either, when !ok
};

// Writes `content` (UTF-8, no byte-order mark, the platform's line ends) as
// "Zelvorant_log_%Y%m%d_%H%M%S.txt" with the local time of `now` into `output_folder`.
RunLogSave save_run_log(const std::string& output_folder, const std::string& content, std::time_t now);

// The same; when the file cannot be saved in `output_folder`, it is saved in `fallback_folder`
// (made when missing) instead, if one is given.
RunLogSave save_run_log(const std::string& output_folder, const std::optional<std::string>& fallback_folder,
                        const std::string& content, std::time_t now);

}  // namespace zelvo::ui
