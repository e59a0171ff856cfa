/*
 * Turns version texts into lists of digit groups and compares them, and filters text from the
 * network. is_newer_version first rejects an empty JSON value, then parses both sides and asks
 * VersionTuple's ordering. That ordering relies on parse_version having stripped leading zeros, so
 * a tuple filled by hand must hold its groups in the same form. clean_network_text stands apart
 * and shares no state with the rest.
 */
#include "updater/version.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace zelvo::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "007" gives "7"; "000" has no other digit to start from and gives "0", so a group is never left
// without digits.
std::string without_leading_zeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

}  // namespace

std::strong_ordering VersionTuple::operator<=>(const VersionTuple& other) const {
    const std::size_t common = std::min(groups.size(), other.groups.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::string& a = groups[i];
        const std::string& b = other.groups[i];
        // Without leading zeros, the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // At equal length, character order is numeric order: "19" beats "12" here, while "10" has
        // already beaten "9" by its size.
        if (auto c = a.compare(b); c != 0) return c <=> 0;
    }
    // When the common groups are equal the longer tuple is greater, so 1.2 comes before 1.2.0.
    return groups.size() <=> other.groups.size();
}

std::string VersionTuple::to_string() const {
    std::string out = "(";
    for (std::size_t i = 0; i < groups.size(); ++i) out += (i ? ", " : "") + groups[i];
    if (groups.size() == 1) out += ",";
    return out + ")";
}

VersionTuple zero_version() { return {{"0", "0", "0"}}; }

// "v1.02.x3" gives (1, 2): the "v" is skipped, "02" loses its zero, and the second point ends the
// version because no digit follows it.
VersionTuple parse_version(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && !is_digit(v[i])) ++i;
    if (i == v.size()) return zero_version();
    VersionTuple t;
    for (;;) {
        const std::size_t start = i;
        while (i < v.size() && is_digit(v[i])) ++i;
        t.groups.push_back(without_leading_zeros(v.substr(start, i - start)));
        // A point counts only when digits follow it.
        if (i + 1 < v.size() && v[i] == '.' && is_digit(v[i + 1])) {
            ++i;
            continue;
        }
        return t;
    }
}

VersionTuple parse_json_version(const nlohmann::json& value) {
    if (!value.is_string()) return zero_version();
    return parse_version(std::string_view(value.get_ref<const std::string&>()));
}

bool json_value_is_empty(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return true;
        case nlohmann::json::value_t::boolean: return !value.get<bool>();
        case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>() == 0;
        case nlohmann::json::value_t::number_unsigned: return value.get<std::uint64_t>() == 0;
        case nlohmann::json::value_t::number_float: return value.get<double>() == 0.0;
        case nlohmann::json::value_t::string: return value.get_ref<const std::string&>().empty();
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object: return value.empty();
        default: return false;
    }
}

bool is_newer_version(const nlohmann::json& latest, std::string_view current) {
    if (json_value_is_empty(latest)) return false;
    // The comparison is strict, so an equal version is no update.
    return parse_json_version(latest) > parse_version(current);
}

std::string clean_network_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    auto keep = [&](std::string_view piece) {
        out += piece;
        ++chars;
    };
    while (i < text.size() && chars < max_chars) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // pass the ASCII test below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7F) keep(text.substr(i, 1));
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence; anything malformed stands as one replacement character.
        std::size_t len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        // The length test comes first, so the loop never reads past the end of `text`.
        bool ok = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, surrogates and values above U+10FFFF: E0 80 80 decodes to 0,
        // which is below 0x800, and so counts as malformed.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            keep("\xEF\xBF\xBD");
            // Only one byte is skipped, so the bytes after it are examined afresh: E2 82 41 gives
            // two U+FFFD and then "A".
            ++i;
            continue;
        }
        const bool control = (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
                             (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        // A dropped character still advances `i` but does not count towards max_chars.
        if (!control) keep(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace zelvo::updater
