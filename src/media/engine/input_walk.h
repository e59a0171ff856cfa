// The walk of an input folder: every folder below it with the names of the files it holds, the
// folder paths built from the input folder as the user chose it, so that a file's full path
// (full_input_path) comes out the same wherever it is walked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelvo {

// Called once per folder with its path and the names of its regular files (or links to them), in
// the order the file system lists them. Returning false ends the walk.
using WalkVisitor = std::function<bool(const std::string& folder, const std::vector<std::string>& files)>;

// An entry the walk meets that it hands to nobody as a file: a folder that cannot be listed or
// entered, an entry whose status cannot be read (`Unreadable`, with the system's reason), an
// entry that is not a regular file: a pipe, socket, device or dangling link (`NotRegular`), or a
// link to a folder, which is not entered (`LinkToFolder`).
struct WalkIssue {
    enum class Kind { Unreadable, NotRegular, LinkToFolder };
    Kind kind;
    std::string path;
    std::string reason;  // Unreadable only
};
using WalkIssueVisitor = std::function<void(const WalkIssue&)>;

// Walks `top` top-down: the folder itself, then each sub-folder in listing order, depth first.
// A link to a folder is not entered but named to `issue`; a folder on which a pseudo file
// system is mounted (one of `pseudo_mounts`, see platform::pseudo_file_system_mounts) is not
// entered either. Every other entry is either a file handed to `visit` or an issue handed to
// `issue`. False when `top` itself cannot be listed (gone, not a folder, no access): nothing is
// visited then, and `issue` hears of `top`.
bool walk_input_folder(const std::string& top, const WalkVisitor& visit,
                       const std::vector<std::string>& pseudo_mounts = {}, const WalkIssueVisitor& issue = {});

}  // namespace zelvo
