/*
 * Finds a date in free text, checks whether a text is a full capture date, and brings a date given
 * by the user into that form. The search rules match digits and separators by position first and
 * ask the calendar second, since number() and days_in_month() rely on checked input. Dates that
 * are found or given carry no time, so result() sets noon; what it builds here passes
 * is_capture_date.
 */
#include "media/metadata/date_parsing.h"

namespace zelvo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '.' || c == '-' || c == '_' || c == ' '; }

// Checks nothing itself: callers pass digits only, four at most, so it cannot overflow.
int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// 2000 is a leap year and 1900 is not, so 29 February 1900 is refused.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : DAYS[m - 1];
}

// The month is tested before days_in_month uses it as an array index; the order of these tests
// matters.
bool real_date(int y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m); }

// A year 1900-2099 in four digits at `at`.
bool year_at(std::string_view s, size_t at) {
    if (at + 4 > s.size()) return false;
    for (size_t i = at; i < at + 4; ++i)
        if (!is_digit(s[i])) return false;
    return (s[at] == '1' && s[at + 1] == '9') || (s[at] == '2' && s[at + 1] == '0');
}

bool two_digits_at(std::string_view s, size_t at) { return at + 2 <= s.size() && is_digit(s[at]) && is_digit(s[at + 1]); }

std::string result(std::string_view y, std::string_view m, std::string_view d) {
    return std::string(y) + ":" + std::string(m) + ":" + std::string(d) + " 12:00:00";
}

// Each rule looks for its leftmost match that is a real date; an impossible date such as 31
// February does not stop the search for a later one.

// YYYYMMDD at the start of the text or right after "-" or "_".
std::optional<std::string> compact_date(std::string_view s) {
    // Written as a sum because size() - 8 would wrap around for a short text.
    for (size_t i = 0; i + 8 <= s.size(); ++i) {
        // "IMG_20210315" matches at the "2", but "IMG20210315" does not, as a letter stands before
        // it. What follows the eight digits is not looked at, so "20210315143000" gives 15 March
        // 2021.
        if (i > 0 && s[i - 1] != '-' && s[i - 1] != '_') continue;
        if (!year_at(s, i) || !two_digits_at(s, i + 4) || !two_digits_at(s, i + 6)) continue;
        int y = number(s.substr(i, 4)), m = number(s.substr(i + 4, 2)), d = number(s.substr(i + 6, 2));
        if (real_date(y, m, d)) return result(s.substr(i, 4), s.substr(i + 4, 2), s.substr(i + 6, 2));
    }
    return std::nullopt;
}

// YYYY?MM?DD with each "?" one of ". -_".
std::optional<std::string> separated_date(std::string_view s) {
    // The two separators need not be the same: "2021-03.15" matches.
    for (size_t i = 0; i + 10 <= s.size(); ++i) {
        if (!year_at(s, i) || !is_separator(s[i + 4]) || !two_digits_at(s, i + 5) || !is_separator(s[i + 7]) ||
            !two_digits_at(s, i + 8))
            continue;
        int y = number(s.substr(i, 4)), m = number(s.substr(i + 5, 2)), d = number(s.substr(i + 8, 2));
        if (real_date(y, m, d)) return result(s.substr(i, 4), s.substr(i + 5, 2), s.substr(i + 8, 2));
    }
    return std::nullopt;
}

// YYYY?MM, day 01.
std::optional<std::string> year_month(std::string_view s) {
    for (size_t i = 0; i + 7 <= s.size(); ++i) {
        if (!year_at(s, i) || !is_separator(s[i + 4]) || !two_digits_at(s, i + 5)) continue;
        int m = number(s.substr(i + 5, 2));
        if (m >= 1 && m <= 12) return result(s.substr(i, 4), s.substr(i + 5, 2), "01");
    }
    return std::nullopt;
}

}  // namespace

// Nothing is cut from the text before the search: the part after a folder name's last dot is
// often the day ("Trip 2021.03.15"), and no media extension can hold a date.
std::optional<std::string> extract_date_from_string(std::string_view text_string, std::string_view mode,
                                                    bool allow_partial) {
    if (mode != "YYYY") return std::nullopt;
    // A compact date wins even when a separated one stands before it: "2020-01-02_20210315" gives
    // 2021:03:15.
    if (auto d = compact_date(text_string)) return d;
    if (auto d = separated_date(text_string)) return d;
    // This also catches a full date with an impossible day: "2021-02-31" fails above and becomes
    // 2021:02:01 here.
    if (allow_partial) return year_month(text_string);
    return std::nullopt;
}

bool is_capture_date(std::string_view t) {
    auto digits = [&](size_t at, size_t n) {
        if (at + n > t.size()) return false;
        for (size_t i = at; i < at + n; ++i)
            if (!is_digit(t[i])) return false;
        return true;
    };
    // The length is tested first because the single characters up to t[16] are then read without a
    // check.
    if (t.size() < 19 || !digits(0, 4) || t[4] != ':' || !digits(5, 2) || t[7] != ':' || !digits(8, 2) ||
        (t[10] != ' ' && t[10] != 'T') || !digits(11, 2) || t[13] != ':' || !digits(14, 2) || t[16] != ':' ||
        !digits(17, 2))
        return false;
    const int y = number(t.substr(0, 4)), mo = number(t.substr(5, 2)), d = number(t.substr(8, 2));
    // Year 0 is refused, and with it the all-zero "0000:00:00 00:00:00". A second of 60 is refused
    // too.
    if (y == 0 || !real_date(y, mo, d) || number(t.substr(11, 2)) > 23 || number(t.substr(14, 2)) > 59 ||
        number(t.substr(17, 2)) > 59)
        return false;
    size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        // A dot needs at least one digit after it: "10:20:30.5" passes and "10:20:30." does not.
        const size_t first = ++at;
        while (at < t.size() && is_digit(t[at])) ++at;
        if (at == first) return false;
    }
    if (at == t.size()) return true;
    if (t[at] == 'Z') return at + 1 == t.size();
    // An offset is exactly six characters and ends the text: "+02:00" passes, "+0200" does not.
    // The size is compared before t[at + 3] is read.
    if ((t[at] != '+' && t[at] != '-') || t.size() != at + 6 || !digits(at + 1, 2) || t[at + 3] != ':' ||
        !digits(at + 4, 2))
        return false;
    return number(t.substr(at + 1, 2)) <= 23 && number(t.substr(at + 4, 2)) <= 59;
}

std::optional<std::string> format_user_date(std::string_view date_str) {
    std::string digits;
    // Only the count of digits picks the form: "2021-03-15" leaves eight, "2021/03" leaves six and
    // gets day 01, and "2021-3-15" leaves seven and gives none.
    for (char c : date_str)
        if (is_digit(c)) digits += c;
    std::string_view v = digits;
    std::string_view y, m, d = "01";
    if (v.size() == 8) {
        y = v.substr(0, 4), m = v.substr(4, 2), d = v.substr(6, 2);
    } else if (v.size() == 6) {
        y = v.substr(0, 4), m = v.substr(4, 2);
    } else {
        return std::nullopt;
    }
    int year = number(y);
    // The year has to come first: "15.03.2021" is read as year 1503 and refused.
    if (year < 1900 || year > 2100 || !real_date(year, number(m), number(d))) return std::nullopt;
    return result(y, m, d);
}

}  // namespace zelvo
