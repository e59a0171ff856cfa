#include "media/engine/source_record_format.h"

#include <charconv>
#include <vector>

namespace zelvo {

namespace {

// Lines of earlier versions: the input's size and sampled digest only.
constexpr std::string_view MADE = "made", REWRITING = "rewriting";
// Where a line has no whole digest and time of its input.
constexpr std::string_view UNKNOWN = "-";

// The kinds of lines with the input's whole digest and time (or UNKNOWN in their place): how the
// output was made, recorded as it was made or found, or just before a date was written into it.
// Earlier versions wrote only the first two of each.
struct KindWord {
    std::string_view word;
    SourceRecord::Kind kind;
    OutputState state;
};
constexpr KindWord KINDS[] = {
    {"from", SourceRecord::Kind::Made, OutputState::Finished},
    {"unfinished", SourceRecord::Kind::Made, OutputState::Unfinished},
    {"copied", SourceRecord::Kind::Made, OutputState::Copied},
    {"fallback", SourceRecord::Kind::Made, OutputState::Fallback},
    {"rewriting-from", SourceRecord::Kind::Rewriting, OutputState::Finished},
    {"rewriting-unfinished", SourceRecord::Kind::Rewriting, OutputState::Unfinished},
    {"rewriting-copied", SourceRecord::Kind::Rewriting, OutputState::Copied},
    {"rewriting-fallback", SourceRecord::Kind::Rewriting, OutputState::Fallback},
};

const KindWord* kind_of(std::string_view word) {
    for (const auto& k : KINDS)
        if (k.word == word) return &k;
    return nullptr;
}

// How many fields a line of the kind `word` holds before the name, the kind among them: a
// fall-back's reason comes last.
size_t field_count(std::string_view word) {
    if (word == MADE || word == REWRITING) return 5;
    const KindWord* k = kind_of(word);
    return k && k->state == OutputState::Fallback ? 8 : 7;
}

std::uint64_t fnv(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex16(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
    return out;
}

// Every byte that could end, split or hide a line, and the escape itself, as "%XX"; in a field
// that is not last, also the blank that ends it.
std::string encode(std::string_view name, bool field = false) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '%' || (field && c == ' ')) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

template <class T>
bool number(std::string_view s, T& v, int base = 10) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return ec == std::errc() && p == s.data() + s.size();
}

// A file time as "{seconds}.{nine digits of nanoseconds}": any time a file system can hold.
std::string time_text(platform::FileTime t) {
    std::string nanos = std::to_string(t.nanoseconds);
    return std::to_string(t.seconds) + '.' + std::string(9 - nanos.size(), '0') + nanos;
}

bool parse_time(std::string_view s, platform::FileTime& t) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos || s.size() - dot != 10) return false;
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    if (!number(s.substr(0, dot), seconds) || s[dot + 1] == '-' || !number(s.substr(dot + 1), nanos)) return false;
    t = platform::FileTime::from_parts(seconds, nanos);
    return true;
}

// Splits `line` into its checksum-guarded body's fields: the kind, then `count` fields, then the
// name, which is whatever follows.
std::optional<std::pair<std::string, std::vector<std::string_view>>> split_line(std::string_view line) {
    if (line.size() < 17 || line[16] != ' ') return std::nullopt;
    const std::string_view body = line.substr(17);
    std::uint64_t sum = 0;
    if (!number(line.substr(0, 16), sum, 16) || sum != fnv(body)) return std::nullopt;
    std::vector<std::string_view> fields;
    size_t at = 0;
    // The kind tells how many fields come before the name.
    for (size_t count = 1; fields.size() < count;) {
        const size_t space = body.find(' ', at);
        if (space == std::string_view::npos) return std::nullopt;
        fields.push_back(body.substr(at, space - at));
        at = space + 1;
        if (fields.size() == 1) count = field_count(fields[0]);
    }
    auto name = decode(body.substr(at));
    if (!name || name->empty()) return std::nullopt;
    return std::make_pair(std::move(*name), std::move(fields));
}

// The first MAX_RECORD_REASON bytes of `reason` at most, not cutting a character of UTF-8 apart.
std::string_view cut_reason(std::string_view reason) {
    if (reason.size() <= MAX_RECORD_REASON) return reason;
    size_t end = MAX_RECORD_REASON;
    while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
    return reason.substr(0, end);
}

}  // namespace

std::optional<std::pair<std::string, SourceRecord>> parse_record_line(std::string_view line) {
    auto split = split_line(line);
    if (!split) return std::nullopt;
    const auto& f = split->second;
    SourceRecord e;
    const std::string_view kind = f[0];
    if (kind == REWRITING) {
        e.kind = SourceRecord::Kind::Rewriting;
    } else if (kind != MADE) {
        const KindWord* k = kind_of(kind);
        if (!k) return std::nullopt;
        e.kind = k->kind;
        e.state = k->state;
    }
    if (!number(f[1], e.out_size) || !parse_time(f[2], e.out_mtime) || !number(f[3], e.id.sampled.size) ||
        f[4].size() != 16 || !number(f[4], e.id.sampled.digest, 16))
        return std::nullopt;
    if (f.size() >= 7 && !(f[5] == UNKNOWN && f[6] == UNKNOWN)) {
        InputIdentity::Whole w;
        if (!parse_time(f[5], w.mtime) || f[6].size() != 16 || !number(f[6], w.digest, 16)) return std::nullopt;
        e.id.whole = w;
    }
    if (f.size() == 8) {
        auto reason = decode(f[7]);
        if (!reason) return std::nullopt;
        e.reason = std::move(*reason);
    }
    // Only an output whose input was read whole is ever recorded as unfinished.
    if (e.state == OutputState::Unfinished && !e.id.whole) return std::nullopt;
    return std::make_pair(std::move(split->first), e);
}

std::string record_line(std::string_view relative, const SourceRecord& e) {
    std::string_view kind;
    for (const auto& k : KINDS)
        if (k.kind == e.kind && k.state == e.state) kind = k.word;
    std::string body = std::string(kind) + ' ' + std::to_string(e.out_size) + ' ' + time_text(e.out_mtime) + ' ' +
                       std::to_string(e.id.sampled.size) + ' ' + hex16(e.id.sampled.digest) + ' ';
    if (e.id.whole)
        body += time_text(e.id.whole->mtime) + ' ' + hex16(e.id.whole->digest) + ' ';
    else
        body += std::string(UNKNOWN) + ' ' + std::string(UNKNOWN) + ' ';
    if (e.state == OutputState::Fallback) body += encode(cut_reason(e.reason), true) + ' ';
    body += encode(relative);
    return hex16(fnv(body)) + ' ' + body;
}

}  // namespace zelvo
