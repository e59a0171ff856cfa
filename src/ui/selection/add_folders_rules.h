// Which of the folders selected in the tree join the input folders: none twice, none inside
// another (wherever links and bind mounts show them), a parent replacing its chosen sub-folders only when the user agrees, and never two with
// the same last name (they would be written to one output sub-folder, and the second one's files
// would be skipped as already there).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/selection/folder_key.h"

namespace zelvo::ui {

// What the rules need to ask or tell the user; each call waits for the answer.
struct AddFolderPrompts {
    // The candidate lies inside (or is) the chosen folder.
    std::function<void(const std::string& candidate, const std::string& chosen)> inside_warning;
    // The candidate has the same last name as the chosen folder.
    std::function<void(const std::string& candidate, const std::string& chosen)> same_name_warning;
    // The candidate holds chosen folders; true to replace them with it.
    std::function<bool(const std::string& candidate)> ask_replace;
};

// Adds the tree's path values `selected` (in selection order; "" and "dummy" stand for no
// folder) to `input_folders`, appending or removing in place. Folders are compared as text and,
// through `look`, where they really are: the same folder reached through a link or a bind mount
// is the same folder (folder_within).
void add_folder_candidates(const std::vector<std::string>& selected, std::vector<std::string>& input_folders,
                           const AddFolderPrompts& prompts, const FolderLookup& look = {});

// Puts the input folders in the order the folder tree shows names: without regard to case,
// component by component (a folder before its sub-folders); names equal but for case keep
// their plain order.
void sort_input_folders(std::vector<std::string>& input_folders);

inline constexpr const char* INSIDE_WARNING_TITLE = "Zelvorant: Warning - Invalid Input Folder";
inline constexpr const char* REPLACE_QUESTION_TITLE = "Zelvorant: Confirm Folder Replacement";

std::string inside_warning_text(const std::string& candidate, const std::string& chosen);
std::string same_name_warning_text(const std::string& candidate, const std::string& chosen);
std::string replace_question_text(const std::string& candidate);

}  // namespace zelvo::ui
