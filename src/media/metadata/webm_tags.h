// What the metadata transfer takes from a WebM original: its Matroska date and its location,
// read from ExifTool's "-s -G1 -a" listing and turned into tag assignments for the copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct WebmTags {
    std::string date;      // empty when none was found
    std::string location;  // empty when none was found
};

// Scans the listing line by line; the last qualifying date line and location line win. A date
// qualifies when its normalised form is a capture date (is_capture_date).
WebmTags find_webm_tags(std::string_view listing);

// "2021-03-04T10:11:12-0500" -> "2021:03:04 10:11:12-05:00": "T" becomes a blank, the first two
// "-" become ":", and a four-digit zone offset gets its colon.
std::string normalise_webm_date(std::string_view date);

// A coordinate as the shortest text that reads back as the same number, with at least one digit
// after the point ("40.0", "-74.006"), or in exponent form below 0.0001 ("1e-05").
std::string format_coordinate(double v);

struct WebmAssignments {
    std::vector<std::string> args;     // date assignments first, then location assignments
    std::optional<std::string> error;  // a location that could not be read; `args` keeps the date
};

// The tag assignments for a copy: Matroska tags for a WebM copy, QuickTime dates and GPS
// coordinates for any other.
WebmAssignments webm_assignments(const WebmTags& tags, bool webm_copy);

}  // namespace zelvo
