// Writes a capture date into a photo or video copy, in place, through ExifTool.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

struct DateInjectionResult {
    bool success = false;
    std::string message;  // "OK" on success, else why it failed
};

// Writes `date_str` ("YYYY:MM:DD HH:MM:SS") into `filepath`: photos get ExifIFD CreateDate and
// DateTimeOriginal, WebM videos the Matroska DateUTC, other videos the QuickTime CreateDate. The
// file's modification time is kept. Failures: "ExifTool not found", "Unsupported file type",
// "ExifTool failed: <its message>", or the reason ExifTool could not be run. Never throws.
DateInjectionResult inject_date_metadata(const std::string& filepath, const std::string& date_str);

// True when inject_date_metadata can write a date into a file of this extension (lower case, with
// its dot). ExifTool writes JPEG, PNG, WebP, TIFF, HEIF and the QuickTime family (MP4, MOV, M4V,
// 3GP); it cannot write BMP, Matroska/WebM, AVI, MPEG, ASF/WMV, FLV and the other video types, so
// a copy of such a type is never offered for a date.
bool can_write_capture_date(std::string_view ext);

}  // namespace zelvo
