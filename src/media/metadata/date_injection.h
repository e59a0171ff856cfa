// Writes a capture date into a photo or video copy, in place, through ExifTool.
#pragma once

#include <string>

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

}  // namespace zelvo
