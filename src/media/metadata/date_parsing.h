// Capture dates found in file and folder names, and dates typed by the user. Both answer the
// capture-date text "YYYY:MM:DD 12:00:00", or none; only dates that exist in the calendar count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The first date in a file or folder name: eight digits YYYYMMDD at the start or after "-" or
// "_"; else year, month and day separated by ".", "-", "_" or a blank; else, with
// `allow_partial`, a year and month so separated (day 01). Years 1900 to 2099. `mode` "YYYY" is
// the only order there is; any other mode finds nothing.
std::optional<std::string> extract_date_from_string(std::string_view text_string,
                                                    std::string_view mode = "YYYY",
                                                    bool allow_partial = false);

// A date typed by the user: its digits alone must be YYYYMMDD or YYYYMM (day 01), with a year from
// 1900 to 2100.
std::optional<std::string> format_user_date(std::string_view date_str);

// True when `text` is a capture date as EXIF and ExifTool write it, "YYYY:MM:DD HH:MM:SS" (a "T"
// may stand for the blank), naming a moment of the calendar from year 1 on; fractions of a second
// and a zone ("Z", "+HH:MM", "-HH:MM") may follow. Anything else (blanks, dashes, a sign, a year
// alone, a date without its time, a field out of range) is no date.
bool is_capture_date(std::string_view text);

}  // namespace zelvo
