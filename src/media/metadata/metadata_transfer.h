// Gives a copy that a run produced the metadata of its original through ExifTool, then the
// original's file times.
#pragma once

#include <string>

#include "platform/file_times.h"

namespace zelvo {

// Copies every tag of `input_path` into `output_path` (for a WebM original also its Matroska date
// and location as explicit tags; for a MOV or MP4 copy also the QuickTime GPS coordinates), resets
// the orientation to 1 when `reset_orientation` is set and the copy is no WebM, and finally gives
// the copy the times `atime` and `mtime`. `ext` is the original's extension with its dot, in any
// case. True when the main ExifTool run succeeded and the times were set; false when ExifTool is
// missing or a step failed (logged as "Transfer Metadata Error: ..."). Never throws.
bool transfer_metadata(const std::string& input_path, const std::string& output_path,
                       const std::string& ext, platform::FileTime atime, platform::FileTime mtime,
                       bool reset_orientation = false);

}  // namespace zelvo
