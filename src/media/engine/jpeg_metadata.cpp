/*
 * Edits EXIF blocks, JPEG files and XMP packets as raw bytes, without decoding a picture. The EXIF
 * functions work on a copy of the block that carries the six-byte header, and let ifd0 check the
 * main directory and settle the byte order before they read or patch an entry. The JPEG functions
 * share one walk over the segments, which finds the EXIF segment and the place for a new one. The
 * XMP function is a plain text search and erase. No state is kept between calls.
 */
#include "media/engine/jpeg_metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/metadata/exif_block.h"

namespace zelvo {

namespace {

// The length is given because the literal holds NUL bytes: without it the string would end after
// "Exif".
const std::string EXIF_HEADER("Exif\0\0", 6);

// Reads and writes numbers in the block's own byte order. Nothing here checks bounds, so callers
// must first make sure that the bytes at `at` exist.
struct Tiff {
    bool little = true;
    size_t base = 0;  // offset of the TIFF header inside the block

    // The bytes 01 12 give 0x0112 in big-endian order and 0x1201 in little-endian. Reading them as
    // unsigned char keeps bytes from 0x80 up from turning negative.
    unsigned u16(std::string_view b, size_t at) const {
        auto p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    }
    std::uint32_t u32(std::string_view b, size_t at) const {
        auto p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return little ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
                      : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]));
    }
    void put32(std::string& b, size_t at, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (little ? 8 * i : 8 * (3 - i)));
    }
};

// Offset of IFD0's entry count inside `block`, and the number of entries.
std::optional<std::pair<size_t, unsigned>> ifd0(std::string_view block, Tiff& t) {
    t.base = 6;
    if (block.size() < t.base + 8) return std::nullopt;
    // The byte order has to be known before any number is read, so this comes ahead of the check
    // for 42.
    if (block.substr(t.base, 2) == "II") t.little = true;
    else if (block.substr(t.base, 2) == "MM") t.little = false;
    else return std::nullopt;
    if (t.u16(block, t.base + 2) != 42) return std::nullopt;
    // Offsets in the block count from the TIFF header, not from the block's start: a stored 8
    // means byte 14 here.
    size_t at = t.base + t.u32(block, t.base + 4);
    if (at + 2 > block.size()) return std::nullopt;
    unsigned n = t.u16(block, at);
    // Covers the count, the twelve-byte entries and the four-byte link to the next directory, so
    // callers may read all of these unchecked. Two entries at 14 need 14 + 2 + 24 + 4 = 44 bytes.
    if (at + 2 + size_t(n) * 12 + 4 > block.size()) return std::nullopt;
    return std::make_pair(at, n);
}

constexpr unsigned ORIENTATION_TAG = 0x0112;
constexpr unsigned THUMBNAIL_OFFSET_TAG = 0x0201;
constexpr unsigned THUMBNAIL_LENGTH_TAG = 0x0202;
// Exif, GPS, Interoperability and SubIFDs links.
constexpr unsigned SUB_DIRECTORY_TAGS[] = {0x8769, 0x8825, 0xA005, 0x014A};

// Where the bytes of one directory lie inside the block: the lowest and highest offset (from the
// start of the block) of its table and of every value stored outside it, following the links to
// sub-directories. False when a part lies outside the block or cannot be followed.
struct Extent {
    // Starts above any offset, so that the first add sets it.
    size_t lo = SIZE_MAX;
    size_t hi = 0;
    void add(size_t from, size_t to) {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
    }
};

bool directory_extent(std::string_view block, const Tiff& t, size_t at, int depth, Extent& e) {
    // The depth limit also ends links that form a loop: they count as a directory that cannot be
    // followed.
    if (depth > 4 || at + 2 > block.size()) return false;
    const unsigned n = t.u16(block, at);
    const size_t end = at + 2 + size_t(n) * 12 + 4;
    if (end > block.size()) return false;
    e.add(at, end);
    for (unsigned i = 0; i < n; ++i) {
        const size_t entry = at + 2 + size_t(i) * 12;
        const unsigned tag = t.u16(block, entry);
        // A value of up to four bytes sits in the entry itself; a longer one is stored elsewhere,
        // and the entry holds its offset. An element size of 2 with a count of 3 makes 6 bytes, so
        // it lies outside.
        const size_t len = exif_type_size(t.u16(block, entry + 2)) * size_t(t.u32(block, entry + 4));
        if (len > 4) {
            const size_t from = t.base + t.u32(block, entry + 8);
            // Compared by subtraction, after `from` is known to be inside, so that a huge length
            // cannot wrap the sum.
            if (from > block.size() || block.size() - from < len) return false;
            e.add(from, from + len);
        }
        if (std::find(std::begin(SUB_DIRECTORY_TAGS), std::end(SUB_DIRECTORY_TAGS), tag) == std::end(SUB_DIRECTORY_TAGS))
            continue;
        // A list of several directories is not followed.
        if (len != 4 || !directory_extent(block, t, t.base + t.u32(block, entry + 8), depth + 1, e)) return false;
    }
    return true;
}

}  // namespace

std::string exif_with_header(std::string_view exif) {
    if (exif.substr(0, 6) == EXIF_HEADER) return std::string(exif);
    return EXIF_HEADER + std::string(exif);
}

std::optional<bool> exif_has_orientation(std::string_view exif) {
    std::string block = exif_with_header(exif);
    Tiff t;
    auto dir = ifd0(block, t);
    if (!dir) return std::nullopt;
    for (unsigned i = 0; i < dir->second; ++i)
        if (t.u16(block, dir->first + 2 + i * 12) == ORIENTATION_TAG) return true;
    return false;
}

std::optional<bool> exif_has_thumbnail(std::string_view exif) {
    std::string block = exif_with_header(exif);
    Tiff t;
    auto dir = ifd0(block, t);
    if (!dir) return std::nullopt;
    // The link follows the last entry; zero means that no further directory exists.
    return t.u32(block, dir->first + 2 + size_t(dir->second) * 12) != 0;
}

std::optional<std::string> exif_without_thumbnail(std::string_view exif) {
    std::string block = exif_with_header(exif);
    Tiff t;
    auto dir = ifd0(block, t);
    if (!dir) return std::nullopt;
    const size_t link = dir->first + 2 + size_t(dir->second) * 12;
    const size_t ifd1 = t.base + t.u32(block, link);
    if (ifd1 == t.base) return block;
    // Cleared before the checks below, so that each later return hands back a block that no longer
    // links the thumbnail, even when its bytes stay.
    t.put32(block, link, 0);

    // Cut the thumbnail's bytes off only when nothing that stays lies at or after them. A
    // thumbnail directory that links yet another one is only unlinked.
    Extent kept, thumb;
    if (!directory_extent(block, t, dir->first, 0, kept)) return block;
    if (!directory_extent(block, t, ifd1, 0, thumb)) return block;
    const unsigned n = t.u16(block, ifd1);
    if (t.u32(block, ifd1 + 2 + size_t(n) * 12) != 0) return block;
    // The picture's bytes are named by two separate entries whose own values are plain numbers, so
    // directory_extent does not count them and they are added here.
    std::optional<size_t> data_at, data_len;
    for (unsigned i = 0; i < n; ++i) {
        const size_t entry = ifd1 + 2 + size_t(i) * 12;
        const unsigned tag = t.u16(block, entry);
        if (tag == THUMBNAIL_OFFSET_TAG) data_at = t.base + t.u32(block, entry + 8);
        if (tag == THUMBNAIL_LENGTH_TAG) data_len = t.u32(block, entry + 8);
    }
    if (data_at && data_len) {
        if (*data_at > block.size() || block.size() - *data_at < *data_len) return block;
        thumb.add(*data_at, *data_at + *data_len);
    }
    // With the kept parts ending at 200 and the thumbnail's starting there, the block is cut to
    // 200 bytes. Had a kept value ended at 300, cutting would destroy it, so the length stays.
    if (kept.hi <= thumb.lo) block.resize(thumb.lo);
    return block;
}

std::optional<std::string> exif_without_orientation(std::string_view exif) {
    std::string block = exif_with_header(exif);
    Tiff t;
    auto dir = ifd0(block, t);
    if (!dir) return std::nullopt;
    auto [at, n] = *dir;
    for (unsigned i = 0; i < n; ++i) {
        size_t entry = at + 2 + i * 12;
        if (t.u16(block, entry) != ORIENTATION_TAG) continue;
        // Move the later entries and the next-directory offset up by one entry; every value
        // stored elsewhere keeps its offset, and the freed twelve bytes are zeroed.
        size_t end = at + 2 + size_t(n) * 12 + 4;
        // With three entries at 14, the table ends at 56. Dropping the second, at 28, moves the 16
        // bytes from 40 down to 28, and 44 to 55 are zeroed.
        std::memmove(block.data() + entry, block.data() + entry + 12, end - entry - 12);
        std::memset(block.data() + end - 12, 0, 12);
        // An entry was found, so n is at least 1 and this cannot wrap.
        unsigned m = n - 1;
        block[at] = static_cast<char>(t.little ? (m & 0xff) : (m >> 8));
        block[at + 1] = static_cast<char>(t.little ? (m >> 8) : (m & 0xff));
        return block;
    }
    return block;
}

namespace {

struct Segments {
    size_t insert_at = 2;                          // after SOI, or after a JFIF segment
    std::optional<std::pair<size_t, size_t>> exif;  // the EXIF segment: start, length with marker
};

// Steps from marker to marker up to the image data. None when the start marker is missing, a
// segment does not begin with 0xFF, or a length runs past the end.
std::optional<Segments> walk_segments(std::string_view jpeg) {
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return std::nullopt;
    Segments s;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[pos]) != 0xFF) return std::nullopt;
        unsigned marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data begins: no metadata after it
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 ends at 20.
        size_t len = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) | static_cast<unsigned char>(jpeg[pos + 3]);
        if (len < 2 || pos + 2 + len > jpeg.size()) return std::nullopt;
        if (marker == 0xE0 && pos == 2) s.insert_at = pos + 2 + len;
        // The same marker also carries XMP, so the header decides; only the first match is taken.
        if (marker == 0xE1 && !s.exif && jpeg.substr(pos + 4, 6) == EXIF_HEADER) s.exif = std::make_pair(pos, len + 2);
        pos += 2 + len;
    }
    return s;
}

}  // namespace

std::optional<std::string> exif_of_jpeg(std::string_view jpeg) {
    auto s = walk_segments(jpeg);
    if (!s || !s->exif) return std::nullopt;
    return std::string(jpeg.substr(s->exif->first + 4, s->exif->second - 4));
}

std::optional<std::string> jpeg_with_exif(std::string_view jpeg, const std::optional<std::string>& exif) {
    // The length field has 16 bits and includes itself, which leaves at most 65533 bytes for the
    // block.
    if (exif && exif->size() + 2 > 0xFFFF) return std::nullopt;
    auto segments = walk_segments(jpeg);
    if (!segments) return std::nullopt;
    const size_t insert_at = segments->insert_at;
    const auto& old = segments->exif;

    // Stays empty when there is no block to write, so the splice below then just drops the old
    // segment, or copies the JPEG as it is.
    std::string segment;
    if (exif) {
        size_t len = exif->size() + 2;
        segment = std::string("\xFF\xE1", 2);
        segment += static_cast<char>(len >> 8);
        segment += static_cast<char>(len & 0xff);
        segment += *exif;
    }
    std::string out;
    out.reserve(jpeg.size() + segment.size());
    if (old) {
        out.append(jpeg.substr(0, old->first));
        out.append(segment);
        out.append(jpeg.substr(old->first + old->second));
    } else {
        out.append(jpeg.substr(0, insert_at));
        out.append(segment);
        out.append(jpeg.substr(insert_at));
    }
    return out;
}

std::string xmp_without_orientation(std::string_view xmp) {
    static constexpr std::string_view NAME = "tiff:Orientation";
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string s(xmp);
    size_t from = 0;
    while ((from = s.find(NAME, from)) != std::string::npos) {
        const size_t after = from + NAME.size();
        if (from > 0 && s[from - 1] == '<') {
            // Element form: <tiff:Orientation>6</tiff:Orientation> or <tiff:Orientation/>.
            if (s.compare(after, 2, "/>") == 0) {
                s.erase(from - 1, after + 2 - (from - 1));
                // The search resumes where the text was cut, as the next match may have moved up
                // to that place.
                from -= 1;
                continue;
            }
            size_t close = s.find("</tiff:Orientation>", after);
            if (s.compare(after, 1, ">") == 0 && close != std::string::npos) {
                // 19 is the length of the closing tag.
                s.erase(from - 1, close + 19 - (from - 1));
                from -= 1;
                continue;
            }
        } else if (from > 0 && is_space(s[from - 1])) {
            // Attribute form: tiff:Orientation="6", with the blanks before it.
            size_t p = after;
            while (p < s.size() && is_space(s[p])) ++p;
            if (p < s.size() && s[p] == '=') {
                ++p;
                while (p < s.size() && is_space(s[p])) ++p;
                if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                    // The value ends at the same kind of quote that opened it.
                    size_t close = s.find(s[p], p + 1);
                    if (close != std::string::npos) {
                        // Taking the blanks in front as well turns `<a tiff:Orientation="6"
                        // b="1">` into `<a b="1">`.
                        size_t begin = from;
                        while (begin > 0 && is_space(s[begin - 1])) --begin;
                        s.erase(begin, close + 1 - begin);
                        from = begin;
                        continue;
                    }
                }
            }
        }
        // Neither form matched, so the text stays and the search moves past the name; otherwise it
        // would find the same place forever.
        from = after;
    }
    return s;
}

}  // namespace zelvo
