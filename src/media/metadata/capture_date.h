// Whether a file a run has written lacks a usable capture date.
#pragma once

#include <optional>
#include <string>

namespace zelvo {

// True when no usable capture date was found, so the file needs one; false when one was found or
// when ExifTool is not installed (then no file is ever reported as lacking a date). A photo's own
// EXIF block is looked at first, without starting ExifTool; otherwise ExifTool is asked for the
// date tags of the file's type. A value counts only in the capture-date form (is_capture_date).
// Never throws; a missing or unreadable file gives true.
bool check_file_metadata(const std::string& filepath);

// What check_file_metadata finds, told apart from a file whose tags are too large to be read at
// all (ExifTool's answer passes its limit, or ExifTool runs out of memory on them): such a file is
// not said to lack a date, and `unreadable` says why its tags were not read.
struct CaptureDateCheck {
    bool missing = false;
    std::optional<std::string> unreadable;
};
CaptureDateCheck check_capture_date(const std::string& filepath);

}  // namespace zelvo
