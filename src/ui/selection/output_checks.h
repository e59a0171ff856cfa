// The output page's checks of the ZelvoFolder against the input folders, and its notice about
// output sub-folders that already exist. Pure but for what the caller's lookup and existence test
// ask the disk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/selection/folder_key.h"

namespace zelvo::ui {

inline constexpr const char* INVALID_OUTPUT_TITLE = "Zelvorant: Warning - Invalid ZelvoFolder";
inline constexpr const char* EXISTING_FOLDERS_TITLE = "Zelvorant: Warning - Existing Folders Detected";

// The message of the first refusal, or none when `output` may be used. In this order, each over
// the inputs in list order: the output equals an input, lies inside one or is an input's parent
// (compared as plain text, in lower case); the same three with links resolved; the same three by
// device and inode (a bind mount); and an input's output sub-folder (the output joined with the
// input's last name; the output itself for a root) being, holding or lying inside any input
// folder, by any of the three.
std::optional<std::string> check_output_folder(const std::string& output, const std::vector<std::string>& inputs,
                                               const FolderLookup& look);

// The output sub-folders that exist already, in the order of the inputs. A root input's is the
// output folder itself, ending in a separator.
std::vector<std::string> existing_output_folders(const std::string& output, const std::vector<std::string>& inputs,
                                                 const std::function<bool(const std::string&)>& exists);
// The notice listing them: the first ten, then how many more.
std::string existing_folders_text(const std::vector<std::string>& existing);

}  // namespace zelvo::ui
