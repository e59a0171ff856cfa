// Counts of the files in a folder tree, media and other, with their sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelvo {

struct FolderComposition {
    std::int64_t total_cnt = 0;
    std::int64_t total_sz = 0;
    std::int64_t media_cnt = 0;
    std::int64_t media_sz = 0;
    std::int64_t other_cnt = 0;
    std::int64_t other_sz = 0;

    bool operator==(const FolderComposition&) const = default;
};

// Walks the whole tree below `folder` (links to folders are not followed) and counts every file:
// media when its extension is in VALID_EXTENSIONS as they stand now, other files otherwise; a
// temporary file of ours, and the record file (SOURCE_RECORDS_NAME) at its top, are not counted at all.
// A missing folder gives zeros; a folder that cannot be listed is passed over with all below it,
// and a file whose size cannot be read counts with 0 bytes. Folders on which a pseudo file system
// is mounted (/proc, /sys, ...), and folders below `folder` that a run holds, are not entered. `stop`, when given, is asked before each folder;
// once it answers true the walk ends and the counts so far are returned. Never throws.
FolderComposition scan_folder_composition(const std::string& folder, const std::function<bool()>& stop = {});

// True when the count above takes the entry at `path` as a file: anything there but a folder or
// a link to one.
bool counted_as_file(const std::string& path);

}  // namespace zelvo
