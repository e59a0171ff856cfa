// HEIF files laid out box by box, as someone else's program may write them: item tables whose
// sizes and counts take any value, boxes of any size and number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::test::heif {

// `v` as a big-endian number of `bytes` bytes.
std::string be(std::uint64_t v, unsigned bytes);

// A box with a 32-bit size, and one with a 64-bit size.
std::string box(std::string_view type, std::string_view body);
std::string box64(std::string_view type, std::string_view body);
// A full box: a version and flags of 0 before the body.
std::string full(std::string_view type, unsigned version, std::string_view body);

// The file type box of a HEIC photo.
std::string ftyp();

// A metadata box holding a handler for pictures and `boxes`.
std::string meta(std::string_view boxes);

// An item information box naming each item's id and type ("Exif", "mime", "hvc1"...).
std::string iinf(const std::vector<std::pair<std::uint32_t, std::string>>& items);

// An item of the location box: `extents` extents of `length` bytes each, all at offset 0.
struct Located {
    std::uint32_t id;
    std::uint16_t extents;
    std::uint64_t length;
};

// An item location box (version 2) whose extents' offsets and lengths take `field_bytes` bytes
// each (0, 4 or 8); with 0 they take no byte at all.
std::string iloc(unsigned field_bytes, const std::vector<Located>& items);

// A HEIC file of `file_bytes` bytes whose item table lists items of 65,535 extents each, the
// extents' fields taking no byte; the last item holds EXIF tags.
void write_zero_byte_extents(const std::filesystem::path& path, std::size_t file_bytes);

// Puts `boxes` between the file type box and the metadata box of the HEIF file at `path`, its
// item locations moved on by their size so that the file shows the same pictures.
void insert_before_meta(const std::filesystem::path& path, const std::string& boxes);

}  // namespace zelvo::test::heif
