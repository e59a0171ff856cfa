// The pure side of the update check: reading a version out of free text, comparing versions,
// the JSON values that count as "no version", and making network text safe to show and log.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zelvo::updater {

// A version as whole numbers, each kept as its decimal digits without leading zeros ("0" for
// zero), so groups of any length compare correctly without overflowing an integer type.
struct VersionTuple {
    std::vector<std::string> groups;

    std::strong_ordering operator<=>(const VersionTuple& other) const;
    bool operator==(const VersionTuple& other) const = default;
    // "(1, 2, 3)" - for logs and test messages.
    std::string to_string() const;
};

// (0, 0, 0): what a text without any usable number gives.
VersionTuple zero_version();

// The first run of ASCII digits and dot-separated digit groups in `v_string`, taken as long as it
// goes; (0, 0, 0) when there is none.
VersionTuple parse_version(std::string_view v_string);
// A JSON value: a string is parsed as above; any other value gives (0, 0, 0).
VersionTuple parse_json_version(const nlohmann::json& value);

// Null, false, zero, the empty string, the empty list and the empty object count as empty.
bool json_value_is_empty(const nlohmann::json& value);

// True when `latest` is not empty and its version is greater than that of `current`.
bool is_newer_version(const nlohmann::json& latest, std::string_view current);

// The longest version text the check shows or logs, in characters.
inline constexpr std::size_t MAX_VERSION_TEXT = 64;
// The longest link or error description that goes into a log line, in characters.
inline constexpr std::size_t MAX_LOGGED_TEXT = 512;

// Text that came from the network, made fit for a window or a log line: control characters
// (C0, DEL, C1), the Unicode line and paragraph separators and the bidirectional embedding,
// override and isolate controls are dropped, so the text cannot start a line of its own nor
// reorder the line it is shown in, bytes that are not UTF-8 become U+FFFD, and the result is cut
// after `max_chars` characters.
std::string clean_network_text(std::string_view text, std::size_t max_chars);

}  // namespace zelvo::updater
