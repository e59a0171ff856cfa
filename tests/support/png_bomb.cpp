/*
 * Builds a huge black PNG by compressing one run of rows once and repeating those bytes in the
 * image stream. The checksum of the pixels is combined from that of the run instead of being
 * computed over every row. Compressed data gathers in a string that is cut into IDAT chunks as it
 * grows, so memory use does not follow the picture's height.
 */
#include "support/png_bomb.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zelvo::test {

namespace fs = std::filesystem;

namespace {

// Highest byte first, as PNG numbers are stored.
void put32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

std::string be32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

void write_chunk(std::ofstream& out, const char* type, const std::string& data) {
    // The CRC covers the type and the data, while the length written before them counts the data
    // alone.
    std::string body = std::string(type, 4) + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    out << be32(static_cast<std::uint32_t>(data.size())) << body << be32(crc);
}

// Raw deflate of `raw`, ended by a full flush: byte-aligned and independent of anything before
// it, so copies of it can follow each other in one stream.
std::string deflate_block(const std::string& raw) {
    z_stream z{};
    // Negative window bits give raw deflate without zlib header or checksum; write_png_bomb adds
    // one of each around the whole stream.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, raw.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH would mark the block as the last, and a decoder would stop after the first copy.
    // The single call must take all input, hence the check of avail_in.
    if (deflate(&z, Z_FULL_FLUSH) != Z_OK || z.avail_in != 0) throw std::runtime_error("deflate");
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

void write_png_bomb(const fs::path& path, int width, int height, int orientation) {
    const size_t row = 1 + static_cast<size_t>(width) * 3;  // filter byte, then RGB
    // About 8 MiB of rows: at width 60000 a row has 180001 bytes, which gives 46 rows. A row
    // longer than that still gets a run of one.
    const int rows_per_block = std::max(1, static_cast<int>((8u << 20) / row));
    // Zeros serve as both filter type 0 (none) and black pixels.
    const std::string block_raw(row * static_cast<size_t>(rows_per_block), '\0');
    const std::string block = deflate_block(block_raw);
    const auto block_adler = adler32(1, reinterpret_cast<const Bytef*>(block_raw.data()), static_cast<uInt>(block_raw.size()));

    // zlib header, whole blocks, the rest of the rows, an empty final block, then the checksum.
    std::string stream = "\x78\xda";
    uLong adler = 1;
    // For 60000 rows in runs of 46 this is 1304 copies, with 16 rows left over.
    const int whole = height / rows_per_block;
    const int rest = height % rows_per_block;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr = be32(static_cast<std::uint32_t>(width)) + be32(static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    write_chunk(out, "IHDR", ihdr);
    if (orientation) {
        // A big-endian TIFF structure with one entry: Orientation (274), SHORT, 1 value.
        std::string exif = std::string("MM\0*", 4) + be32(8) + std::string("\0\x01\x01\x12\0\x03", 6) + be32(1);
        // The SHORT stands in the first half of its 4-byte field, so orientation 6 becomes 00 06
        // 00 00; the last four bytes say that no directory follows.
        exif += std::string(1, '\0') + static_cast<char>(orientation) + std::string(2, '\0') + be32(0);
        write_chunk(out, "eXIf", exif);
    }
    // Writes out full pieces of 1 MiB and keeps the remainder for the next call; with `all` the
    // remainder goes out too.
    auto flush_idat = [&](bool all) {
        while (stream.size() >= (1u << 20) || (all && !stream.empty())) {
            const size_t n = std::min<size_t>(stream.size(), 1u << 20);
            write_chunk(out, "IDAT", stream.substr(0, n));
            stream.erase(0, n);
        }
    };
    for (int i = 0; i < whole; ++i) {
        stream += block;
        // Needs only the two checksums and the length of the appended part, not its bytes.
        adler = adler32_combine(adler, block_adler, static_cast<z_off_t>(block_raw.size()));
        flush_idat(false);
    }
    if (rest) {
        const std::string tail_raw(row * static_cast<size_t>(rest), '\0');
        stream += deflate_block(tail_raw);
        adler = adler32(adler, reinterpret_cast<const Bytef*>(tail_raw.data()), static_cast<uInt>(tail_raw.size()));
    }
    stream += std::string("\x03\x00", 2);  // an empty final block with fixed codes
    // Adler-32 covers the uncompressed bytes, so the empty final block does not change it.
    stream += be32(static_cast<std::uint32_t>(adler));
    flush_idat(true);
    write_chunk(out, "IEND", "");
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zelvo::test
