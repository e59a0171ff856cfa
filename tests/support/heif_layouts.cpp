/*
 * Builds HEIF files as strings of nested boxes, and edits existing ones. The builders return
 * bytes, so a container is made by passing the joined children as its body, and each size follows
 * from the body. The editing half walks the boxes of a real file, corrects the offsets in its item
 * location table and then inserts new boxes in front of the metadata.
 */
#include "support/heif_layouts.h"

#include <stdexcept>

#include "support/temp_dir.h"

namespace zelvo::test::heif {

namespace fs = std::filesystem;

// Big-endian, the byte order of these boxes: be(258, 4) gives 00 00 01 02. Bits above the given
// width are dropped.
std::string be(std::uint64_t v, unsigned bytes) {
    std::string s(bytes, '\0');
    for (unsigned i = 0; i < bytes; ++i) s[bytes - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

std::string box(std::string_view type, std::string_view body) {
    // The size counts its own 8-byte header, so a 4-byte body gives 12.
    return be(8 + body.size(), 4) + std::string(type) + std::string(body);
}

std::string box64(std::string_view type, std::string_view body) {
    // A size of 1 says that the real size follows the type as 64 bits, which makes the header 16
    // bytes.
    return be(1, 4) + std::string(type) + be(16 + body.size(), 8) + std::string(body);
}

std::string full(std::string_view type, unsigned version, std::string_view body) {
    return box(type, be(version, 1) + be(0, 3) + std::string(body));
}

std::string ftyp() { return box("ftyp", std::string("heic") + be(0, 4) + "mif1heic"); }

std::string meta(std::string_view boxes) {
    const std::string hdlr = full("hdlr", 0, be(0, 4) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
    return full("meta", 0, hdlr + std::string(boxes));
}

std::string iinf(const std::vector<std::pair<std::uint32_t, std::string>>& items) {
    std::string body = be(items.size(), 4);
    // Version 3 entries carry 4-byte item ids, matching the ids that iloc() writes.
    for (const auto& [id, type] : items) body += full("infe", 3, be(id, 4) + be(0, 2) + type + std::string(1, '\0'));
    return full("iinf", 1, body);
}

std::string iloc(unsigned field_bytes, const std::vector<Located>& items) {
    // Offset and length widths sit in the top two nibbles, so 4-byte fields give 0x4400. The base
    // offset and index widths stay 0.
    std::string body = be((field_bytes << 12) | (field_bytes << 8), 2) + be(items.size(), 4);
    for (const Located& item : items) {
        body += be(item.id, 4) + be(0, 2) + be(0, 2) + be(item.extents, 2);
        // Extents with fields of width 0 take no bytes, so an item is 10 bytes long however many
        // extents it claims.
        if (field_bytes == 0) continue;
        for (unsigned e = 0; e < item.extents; ++e) body += be(0, field_bytes) + be(item.length, field_bytes);
    }
    return full("iloc", 2, body);
}

// Fills the file with items that each claim 65535 extents: 1256 bytes leave room for 1000, which
// is 100 items. file_bytes must be above 256, as the subtraction is unsigned.
void write_zero_byte_extents(const fs::path& path, std::size_t file_bytes) {
    const std::size_t room = file_bytes - 256;  // for the boxes around the table
    std::vector<Located> items(room / 10);
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = {static_cast<std::uint32_t>(i + 1), 65535, 0};
    const std::string head = ftyp() + meta(iinf({{static_cast<std::uint32_t>(items.size()), "Exif"}}) + iloc(0, items));
    if (head.size() + 8 > file_bytes) throw std::logic_error("the item table does not fit");
    // The 8 bytes are the mdat header, so the file comes out at exactly file_bytes.
    write_file(path, head + box("mdat", std::string(file_bytes - head.size() - 8, '\0')));
}

namespace {

std::uint64_t number(const std::string& s, std::size_t at, unsigned bytes) {
    if (at + bytes > s.size()) throw std::runtime_error("a box runs past the end of the file");
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

void add_at(std::string& s, std::size_t at, unsigned bytes, std::uint64_t delta) {
    const std::string moved = be(number(s, at, bytes) + delta, bytes);
    // The field keeps its width, so positions found earlier in the string stay valid.
    s.replace(at, bytes, moved);
}

// The position and size of each box of type `type` among the boxes in s[from, to).
std::pair<std::size_t, std::size_t> find_box(const std::string& s, std::size_t from, std::size_t to,
                                             std::string_view type) {
    for (std::size_t at = from; at + 8 <= to;) {
        const std::size_t size = static_cast<std::size_t>(number(s, at, 4));
        // Size 0 means "to the end of the file" and 1 a 64-bit size; stepping by either would lose
        // the box boundaries.
        if (size < 8 || size == 1) throw std::runtime_error("a box of a size this helper does not walk");
        if (s.compare(at + 4, 4, type) == 0) return {at, size};
        at += size;
    }
    throw std::runtime_error("no " + std::string(type) + " box");
}

}  // namespace

// Every item offset into the file grows by the length of the inserted boxes, so the item data has
// to lie behind the meta box.
void insert_before_meta(const fs::path& path, const std::string& boxes) {
    std::string s = read_file(path);
    const auto [meta_at, meta_size] = find_box(s, 0, s.size(), "meta");
    // The children of meta start after its 8-byte header and 4 bytes of version and flags.
    const auto [iloc_at, iloc_size] = find_box(s, meta_at + 12, meta_at + meta_size, "iloc");
    std::size_t at = iloc_at + 8;
    const auto version = number(s, at, 1);
    const auto sizes = number(s, at + 4, 2);
    // One nibble per width: 0x4440 means 4-byte offsets, lengths and base offsets, with no index.
    const unsigned offset_size = (sizes >> 12) & 15, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
    const unsigned index_size = version >= 1 ? sizes & 15 : 0;
    const unsigned id_size = version < 2 ? 2 : 4;
    const auto count = number(s, at + 6, id_size);
    at += 6 + id_size;
    for (std::uint64_t i = 0; i < count; ++i) {
        at += id_size;
        const bool in_file = version == 0 || (number(s, at, 2) & 15) == 0;  // not in the metadata box itself
        if (version >= 1) at += 2;
        at += 2;
        // Extent offsets count from the base, so moving the base moves them all. Only without one
        // is each extent moved instead; doing both would shift twice.
        if (in_file && base_size) add_at(s, at, base_size, boxes.size());
        at += base_size;
        const auto extents = number(s, at, 2);
        at += 2;
        for (std::uint64_t e = 0; e < extents; ++e) {
            at += index_size;
            if (in_file && !base_size) add_at(s, at, offset_size, boxes.size());
            at += offset_size + length_size;
        }
    }
    if (at > iloc_at + iloc_size) throw std::runtime_error("the item location box runs past its end");
    // Comes after the corrections, because the positions above refer to the string before it grew.
    s.insert(meta_at, boxes);
    write_file(path, s);
}

}  // namespace zelvo::test::heif
