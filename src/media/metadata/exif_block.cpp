/*
 * Turns the values of one tag in an EXIF block held in memory into text. exif_tag_texts checks the
 * header and fixes the byte order in a Tiff; scan_ifd then steps through a directory's entries and
 * hands each match to text_form, which gets its bytes from value_bytes. Offsets count from the
 * TIFF header, so the marker in front must be cut off before the first read.
 */
#include "media/metadata/exif_block.h"

#include <cstdint>
#include <optional>

namespace zelvo {

size_t exif_type_size(unsigned type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

namespace {

constexpr unsigned EXIF_IFD_POINTER = 0x8769;
constexpr size_t MAX_ENTRIES = 1000;

struct Tiff {
    std::string_view data;
    bool little = true;

    std::optional<uint32_t> u16(size_t at) const {
        // The test of `at` must come first: for a position past the end the subtraction would wrap
        // to a huge number and let the read through.
        if (at > data.size() || data.size() - at < 2) return std::nullopt;
        auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])); };
        return little ? b(0) | b(1) << 8 : b(0) << 8 | b(1);
    }
    std::optional<uint32_t> u32(size_t at) const {
        if (at > data.size() || data.size() - at < 4) return std::nullopt;
        auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])); };
        return little ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    }
};

// The bytes of an entry's value, or none when they lie outside the block.
std::optional<std::string_view> value_bytes(const Tiff& t, size_t entry, uint32_t type, uint32_t count) {
    size_t size = exif_type_size(type);
    // An unknown type has size 0 and must leave before the division. Dividing keeps size * count
    // from overflowing: in a 100-byte block, type 3 (2 bytes each) allows a count of at most 50.
    if (size == 0 || count > t.data.size() / size) return std::nullopt;
    size_t len = size * count;
    size_t at = entry + 8;
    // Up to 4 bytes sit in the entry itself, longer values at the offset stored there: two values
    // of type 3 are inline, three (6 bytes) are not.
    if (len > 4) {
        auto off = t.u32(entry + 8);
        if (!off) return std::nullopt;
        at = *off;
    }
    if (at > t.data.size() || t.data.size() - at < len) return std::nullopt;
    return t.data.substr(at, len);
}

std::optional<std::string> text_form(const Tiff& t, size_t entry, uint32_t type, uint32_t count) {
    auto bytes = value_bytes(t, entry, type, count);
    if (!bytes) return std::nullopt;
    switch (type) {
        case 1: case 2: case 7: {
            std::string_view v = *bytes;
            return std::string(v.substr(0, v.find('\0')));
        }
        case 3: case 4: case 8: case 9: {
            if (count != 1) return std::nullopt;
            Tiff sub{*bytes, t.little};
            // With a count of 1, value_bytes has given exactly 2 or 4 bytes, so these reads cannot
            // come back empty.
            uint32_t u = type == 3 || type == 8 ? *sub.u16(0) : *sub.u32(0);
            // The narrow casts restore the sign: FF FF read as type 8 is 65535 and becomes -1.
            long long v = type == 8 ? static_cast<int16_t>(u) : type == 9 ? static_cast<int32_t>(u) : static_cast<long long>(u);
            return std::to_string(v);
        }
        default:
            return std::nullopt;
    }
}

// Collects the values of `tag` in the IFD at `offset`; returns the Exif sub-IFD's offset if the
// IFD points to one.
std::optional<uint32_t> scan_ifd(const Tiff& t, uint32_t offset, unsigned tag, std::vector<std::string>& out) {
    auto n = t.u16(offset);
    if (!n || *n > MAX_ENTRIES) return std::nullopt;
    std::optional<uint32_t> exif_ifd;
    for (uint32_t i = 0; i < *n; ++i) {
        size_t entry = static_cast<size_t>(offset) + 2 + 12 * static_cast<size_t>(i);
        auto id = t.u16(entry), type = t.u16(entry + 2), count = t.u32(entry + 4);
        // The block ends inside this entry; values and a pointer found earlier still count.
        if (!id || !type || !count) break;
        if (*id == tag) {
            if (auto text = text_form(t, entry, *type, *count)) out.push_back(std::move(*text));
        }
        if (*id == EXIF_IFD_POINTER && (*type == 4 || *type == 13) && *count == 1) exif_ifd = t.u32(entry + 8);
    }
    return exif_ifd;
}

}  // namespace

std::vector<std::string> exif_tag_texts(std::string_view block, unsigned tag) {
    std::vector<std::string> out;
    if (block.substr(0, 6) == std::string_view("Exif\0\0", 6)) block.remove_prefix(6);
    if (block.size() < 8) return out;
    Tiff t{block, true};
    if (block.substr(0, 2) == "MM")
        t.little = false;
    else if (block.substr(0, 2) != "II")
        return out;
    if (t.u16(2) != 42u) return out;
    auto ifd0 = t.u32(4);
    if (!ifd0) return out;
    auto sub = scan_ifd(t, *ifd0, tag, out);
    // A pointer back to IFD0 would list its texts twice. A pointer inside the sub-directory is not
    // followed, so a chain of them cannot loop.
    if (sub && *sub != *ifd0) scan_ifd(t, *sub, tag, out);
    return out;
}

}  // namespace zelvo
