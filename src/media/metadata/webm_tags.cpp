/*
 * Picks a date and a location out of a text listing and turns them into tag arguments for a copy.
 * `find_webm_tags` keeps both values as they were written; `webm_assignments` later normalises the
 * date and, unless the copy is WebM, parses the location into two numbers and prints them again. A
 * date is therefore normalised twice, once to test it and once to write it. The helpers treat text
 * as bytes, apart from recognising UTF-8 line separators and character starts. No state is kept
 * between calls.
 */
#include "media/metadata/webm_tags.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media/metadata/date_parsing.h"

namespace zelvo {

namespace {

// Splits at LF, CR, CR LF, VT, FF, the file/group/record separators, NEL, LS and PS.
std::vector<std::string_view> split_lines(std::string_view s) {
    // The pieces are views into `s`, which must outlive them. Empty lines between separators are
    // kept, but a separator at the very end adds no empty line.
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        if (c == '\r')
            len = i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
        else if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e)
            len = 1;
        else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
            len = 2;
        else if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9))
            len = 3;
        if (len) {
            lines.push_back(s.substr(start, i - start));
            i += len;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

std::string_view strip(std::string_view s) {
    const char* ws = " \t\n\r\f\v\x1c\x1d\x1e\x1f";
    size_t b = s.find_first_not_of(ws);
    // Text made of blanks alone gives an empty view; without this test, `substr` would be called
    // with `npos` and throw.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string lower(std::string_view s) {
    std::string r(s);
    // Changes ASCII letters alone, so the result does not depend on the locale and UTF-8 bytes
    // pass through untouched.
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Byte offsets at which the characters of a UTF-8 text begin.
std::vector<size_t> char_starts(std::string_view s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) starts.push_back(i);
    return starts;
}

// A sign and a run of digits and points, as a number; the reason when it is none.
double read_number(std::string_view group, std::optional<std::string>& error) {
    // `from_chars` accepts no leading plus, so the sign is cut off here and applied at the end.
    // The group must hold at least that sign.
    std::string_view body = group.substr(1);
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
    // The whole body has to be consumed: "+1.2.3" stops at the second point and is an error, as is
    // a lone point. The first error is kept if both coordinates fail.
    if (ec != std::errc() || end != body.data() + body.size()) {
        if (!error) error = "could not convert string to float: '" + std::string(group) + "'";
        return 0;
    }
    return group[0] == '-' ? -v : v;
}

}  // namespace

WebmTags find_webm_tags(std::string_view listing) {
    WebmTags found;
    for (std::string_view line : split_lines(listing)) {
        // The first colon ends the key, so the colons inside a time stay in the value.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string key = lower(line.substr(0, colon));
        std::string_view value = strip(line.substr(colon + 1));
        bool date_key = contains(key, "creationdate") || contains(key, "dateutc") || contains(key, "datetimeoriginal") ||
                        contains(key, "createdate");
        // The group name is part of the key, which is how dates from other groups are left out.
        // The normalised form is just tested; the raw value is what gets stored.
        if (date_key && contains(key, "matroska") && is_capture_date(normalise_webm_date(value)))
            found.date = std::string(value);
        if (contains(key, "location") && (contains(value, "lat") || contains(value, "+")))
            found.location = std::string(value);
    }
    return found;
}

std::string normalise_webm_date(std::string_view date) {
    std::string fd;
    int dashes = 0;
    for (char c : date) {
        // Counting the dashes spares the one that begins a negative zone offset, since by then
        // both date dashes have been used up.
        if (c == 'T')
            fd += ' ';
        else if (c == '-' && dashes < 2)
            fd += ':', ++dashes;
        else
            fd += c;
    }
    // "+0500" at the end becomes "+05:00"; counted in characters, not bytes.
    std::vector<size_t> at = char_starts(fd);
    size_t n = at.size();
    // In "2021:03:04 10:11:12-0500" there are 24 characters: the sign is at 19, and the colon goes
    // in before 22. "-05:00" has no sign five from the end and is left alone; "+5:00" has one, but
    // its colon is already in place.
    if (n > 5 && (fd[at[n - 5]] == '+' || fd[at[n - 5]] == '-') && fd[at[n - 3]] != ':') fd.insert(at[n - 2], ":");
    return fd;
}

std::string format_coordinate(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Negative zero equals 0 as well, so the sign bit tells them apart: "-0" in a location comes
    // out as "-0.0".
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    // The shortest digits that read back as `v`, with their decimal exponent.
    char buf[64];
    // With no precision given, `to_chars` writes the fewest digits that round-trip. It adds no
    // terminator, hence the string built up to `res.ptr`.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    size_t e = sci.find('e');
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    std::string out = negative ? "-" : "";
    // Plain notation covers exponents from -4 to 15: 0.0001 stays plain, while 1e16 becomes
    // "1e+16".
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + ex;
    }
    // 0.00012 has digits "12" and exponent -4, so three zeros go after the point.
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    size_t int_len = static_cast<size_t>(exponent) + 1;
    // 40 has the single digit "4" and exponent 1, so it is padded to two integer digits and gets
    // ".0". -74.006 has digits "74006", split after the second.
    if (digits.size() <= int_len) return out + digits + std::string(int_len - digits.size(), '0') + ".0";
    return out + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

WebmAssignments webm_assignments(const WebmTags& tags, bool webm_copy) {
    WebmAssignments a;
    if (!tags.date.empty()) {
        std::string fd = normalise_webm_date(tags.date);
        if (webm_copy) {
            a.args.push_back("-Matroska:DateUTC=" + fd);
        } else {
            for (const char* t : {"-QuickTime:CreateDate=", "-QuickTime:DateTimeOriginal=", "-QuickTime:CreationDate=", "-AllDates="})
                a.args.push_back(t + fd);
        }
    }
    if (tags.location.empty()) return a;
    if (webm_copy) {
        // A WebM copy takes the location text unchanged, so nothing is parsed and no error can
        // arise.
        a.args.push_back("-Matroska:Location=" + tags.location);
        return a;
    }
    // ([+-][0-9.]+)([+-][0-9.]+) at the start of the location; anything may follow.
    std::string_view loc = tags.location;
    // Gives the end of a group that starts at `from`, or `npos` when there is no sign or nothing
    // numeric after it. In "+40.7128-074.0060/" the groups end at 8 and 17, which leads to
    // "40.7128, -74.006".
    auto group_end = [&](size_t from) {
        if (from >= loc.size() || (loc[from] != '+' && loc[from] != '-')) return std::string_view::npos;
        size_t i = from + 1;
        while (i < loc.size() && ((loc[i] >= '0' && loc[i] <= '9') || loc[i] == '.')) ++i;
        return i > from + 1 ? i : std::string_view::npos;
    };
    size_t first_end = group_end(0);
    // A location that does not open with two signed groups is skipped without an error; `error` is
    // set just for groups that have the shape but are no number.
    if (first_end == std::string_view::npos) return a;
    size_t second_end = group_end(first_end);
    if (second_end == std::string_view::npos) return a;
    double lat = read_number(loc.substr(0, first_end), a.error);
    double lon = read_number(loc.substr(first_end, second_end - first_end), a.error);
    // Returns before any coordinate is added, so a bad latitude or longitude never yields half a
    // position.
    if (a.error) return a;
    std::string coord = format_coordinate(lat) + ", " + format_coordinate(lon);
    for (const char* t : {"-GPSCoordinates=", "-UserData:GPSCoordinates=", "-Keys:GPSCoordinates="}) a.args.push_back(t + coord);
    return a;
}

}  // namespace zelvo
