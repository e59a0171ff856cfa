// One level of a folder as the folder tree shows it: its sub-folders, filtered and sorted, each
// with whether it has sub-folders of its own. Touches the disk, never Tk.
#pragma once

#include <string>
#include <vector>

namespace zelvo::ui {

struct SubFolder {
    std::string name;             // as the file system spells it
    std::string path;             // the folder joined with the name
    bool has_sub_folders = false; // at least one entry below it is a folder (links followed)
};

struct FolderListing {
    bool readable = true;  // false: the folder could not be read (gone, no access, not ready)
    std::vector<SubFolder> folders;
};

// The sub-folders of `folder` (links to folders count): not those whose name begins with ".",
// not those whose lower-cased name is in SYSTEM_EXCLUSIONS, not the mount points of pseudo file
// systems in `pseudo_mounts`. Sorted by lower-cased name; equal names keep the listing's order.
FolderListing list_sub_folders(const std::string& folder, const std::vector<std::string>& pseudo_mounts = {});

}  // namespace zelvo::ui
