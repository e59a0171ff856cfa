// The walk of an input folder: every folder below it with the names of the files it holds, the
// folder paths built from the input folder as the user chose it, so that a file's full path
// (full_input_path) comes out the same wherever it is walked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelvo {

// Called once per folder with its path and the names of its entries that are not folders, in the
// order the file system lists them. Returning false ends the walk.
using WalkVisitor = std::function<bool(const std::string& folder, const std::vector<std::string>& files)>;

// Walks `top` top-down: the folder itself, then each sub-folder in listing order, depth first.
// A link to a folder counts as a folder but is not entered; a folder on which a pseudo file
// system is mounted (one of `pseudo_mounts`, see platform::pseudo_file_system_mounts) is not
// entered either. A sub-folder that cannot be listed is passed over. False when `top` itself
// cannot be listed (gone, not a folder, no access); nothing is visited then.
bool walk_input_folder(const std::string& top, const WalkVisitor& visit,
                       const std::vector<std::string>& pseudo_mounts = {});

}  // namespace zelvo
