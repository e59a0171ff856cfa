/*
 * Walks a JPEG marker by marker, without decoding the picture, to tell whether it is whole and
 * which metadata segments it holds. jpeg_layout steps from segment to segment by their lengths,
 * has the table segments checked by dht_fits and dqt_fits, and crosses scan data, which carries no
 * length, with end_of_scan. Every return before the end-of-image marker leaves `complete` false,
 * and the metadata fields then cover only the part walked. read_jpeg_file loads a whole file for
 * such a walk; its string must outlive the layout, whose `exif` is a view into it.
 */
#include "media/metadata/jpeg_structure.h"

#include <filesystem>
#include <fstream>

namespace zelvo {

namespace {

unsigned byte_at(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }

// C4, C8 and CC lie within the range of frame headers but are Huffman tables, a reserved marker
// and arithmetic conditioning.
bool is_sof(unsigned m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Huffman tables: each a class/id byte, 16 counts and as many symbols, filling the segment exactly.
bool dht_fits(std::string_view seg) {
    size_t i = 0;
    while (i < seg.size()) {
        if (i + 17 > seg.size()) return false;
        size_t symbols = 0;
        for (size_t k = 1; k <= 16; ++k) symbols += byte_at(seg, i + k);
        // Symbols are single bytes, so a table can list no more than 256, while 16 counts could
        // claim up to 4080.
        if (symbols > 256) return false;
        i += 17 + symbols;
    }
    return i == seg.size();
}

// Quantisation tables: a precision/id byte and 64 values of one or two bytes, filling the segment.
bool dqt_fits(std::string_view seg) {
    size_t i = 0;
    while (i < seg.size()) {
        // The high four bits give the precision: an 8-bit table takes 65 bytes, a 16-bit one 129,
        // so two 8-bit tables need a segment of exactly 130.
        i += 1 + ((byte_at(seg, i) >> 4) ? 128 : 64);
        if (i > seg.size()) return false;
    }
    return !seg.empty() && i == seg.size();
}

// The position of the marker that ends the entropy-coded data starting at `i`; none when the
// file ends first. Stuffed zero bytes, restart markers and fill bytes belong to the data.
std::optional<size_t> end_of_scan(std::string_view b, size_t i) {
    for (;;) {
        size_t ff = b.find('\xFF', i);
        if (ff == std::string_view::npos || ff + 1 >= b.size()) return std::nullopt;
        const unsigned next = byte_at(b, ff + 1);
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            i = ff + 2;
        } else if (next == 0xFF) {
            // Steps one byte only, as the second FF may itself begin the marker: in FF FF D9 the
            // position returned is that of the second FF.
            i = ff + 1;
        } else {
            return ff;
        }
    }
}

}  // namespace

std::optional<JpegLayout> jpeg_layout(std::string_view b) {
    if (b.size() < 3 || byte_at(b, 0) != 0xFF || byte_at(b, 1) != 0xD8 || byte_at(b, 2) != 0xFF) return std::nullopt;
    JpegLayout layout;
    bool frame = false, scan = false;
    // Starts at the third byte, the FF of the first marker after FF D8.
    size_t pos = 2;
    while (pos + 1 < b.size()) {
        if (byte_at(b, pos) != 0xFF) return layout;
        const unsigned m = byte_at(b, pos + 1);
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        if (m == 0xD9) {
            layout.complete = frame && scan;
            layout.trailing_bytes = pos + 2 < b.size();
            return layout;
        }
        if (m == 0xD8 || m == 0x01 || m == 0x00 || (m >= 0xD0 && m <= 0xD7) || pos + 4 > b.size()) return layout;
        // The length counts its own two bytes but not the marker: 17 means 15 bytes of data. Below
        // 2, `len - 2` would wrap around.
        const size_t len = (byte_at(b, pos + 2) << 8) | byte_at(b, pos + 3);
        if (len < 2 || pos + 2 + len > b.size()) return layout;
        const std::string_view seg = b.substr(pos + 4, len - 2);
        if (is_sof(m)) {
            // Six fixed bytes, the last being the component count, then three per component: 15
            // for three components. A second frame header ends the walk.
            if (frame || seg.size() < 6 || seg.size() != 6 + 3 * static_cast<size_t>(byte_at(seg, 5)) ||
                byte_at(seg, 5) == 0)
                return layout;
            frame = true;
        } else if (m == 0xDA) {
            const size_t components = seg.empty() ? 0 : byte_at(seg, 0);
            if (!frame || components < 1 || components > 4 || seg.size() != 4 + 2 * components) return layout;
            auto end = end_of_scan(b, pos + 2 + len);
            if (!end) return layout;
            scan = true;
            // `pos` now stands on the marker after the scan, so further tables and scans of a
            // progressive file go through the same loop.
            pos = *end;
            continue;
        } else if (m == 0xC4) {
            if (!dht_fits(seg)) return layout;
        } else if (m == 0xDB) {
            if (!dqt_fits(seg)) return layout;
        } else if (m == 0xE0) {
            if (seg.substr(0, 5) != std::string_view("JFIF\0", 5) && seg.substr(0, 5) != std::string_view("JFXX\0", 5))
                layout.other_metadata = true;
        } else if (m == 0xE1 && seg.size() > 4 && seg.substr(0, 4) == "Exif") {
            if (scan) {
                // EXIF after a scan is not counted in `exif_segments`, but still keeps the file
                // from being bare.
                layout.other_metadata = true;
            } else if (layout.exif_segments++ == 0) {
                layout.exif = seg;
            }
        } else if (m == JPEG_SOURCE_MARK_MARKER && seg.substr(0, JPEG_SOURCE_MARK_SIGNATURE.size()) ==
                                                       JPEG_SOURCE_MARK_SIGNATURE) {
        } else if (m != 0xDD && m != 0xCC && m != 0xDC) {
            // Other application segments, comments, and markers the decoder may not take.
            layout.other_metadata = true;
        }
        pos += 2 + len;
    }
    return layout;
}

std::optional<std::string> read_jpeg_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[3] = {};
    if (!in.read(head, 3) || std::string_view(head, 3) != "\xFF\xD8\xFF") return std::nullopt;
    std::string bytes(head, 3);
    std::error_code ec;
    // The size only saves reallocations; when it cannot be had, the loop below still reads
    // everything.
    if (auto size = std::filesystem::file_size(path, ec); !ec) bytes.reserve(static_cast<size_t>(size));
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) bytes.append(buf, static_cast<size_t>(in.gcount()));
    // Reaching the end also fails the last read, so only `bad()` tells a real read error.
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace zelvo
