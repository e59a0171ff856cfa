// What a killed run leaves in the output folder, known so that the next run clears it away before
// it starts and no count ever takes it for an output.
#pragma once

#include <string>

namespace zelvo {

// True for what ExifTool leaves when it is killed while it writes a date into an output:
// "{name}_exiftool_tmp" beside a file "{name}" of a type that takes a written date. As long as it
// is there, ExifTool refuses every write to that file.
bool is_exiftool_leftover(const std::string& path);

// True for a file a killed run left behind: a temporary of ours (is_our_temporary_name), or
// is_exiftool_leftover.
bool is_killed_run_leftover(const std::string& path);

// Removes every file below `folder` (links to folders are not followed, and a folder another run
// holds is not entered) that is_killed_run_leftover; returns how many went. Errors are passed over.
int remove_our_temporaries(const std::string& folder);

}  // namespace zelvo
