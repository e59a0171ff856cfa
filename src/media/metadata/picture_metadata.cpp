#include "media/metadata/picture_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "media/metadata/heif_metadata.h"

namespace zelvo {

namespace {

using Bytes = std::uint64_t;
constexpr Bytes NO_END = std::numeric_limits<Bytes>::max();

// A file read in pieces of up to `piece` bytes. Moving past the piece held seeks; nothing is read
// that is not asked for, and every step forward is at least one byte.
class Reader {
public:
    Reader(const std::string& path, std::size_t piece) : buf_(piece) {
        // Our own buffer is the only one: the stream's would be refilled at every seek.
        in_.rdbuf()->pubsetbuf(nullptr, 0);
        in_.open(path, std::ios::binary);
        if (!in_ || !in_.seekg(0, std::ios::end)) return;
        const auto end = in_.tellg();
        if (end >= 0) size_ = static_cast<Bytes>(end), ok_ = true;
    }

    bool ok() const { return ok_; }
    Bytes size() const { return size_; }
    Bytes pos() const { return base_ + at_; }
    Bytes left() const { return size_ - pos(); }

    // The next `n` bytes (n no more than a piece), without moving on; null when the file ends first.
    const unsigned char* need(std::size_t n) {
        if (len_ - at_ >= n) return buf_.data() + at_;
        if (n > buf_.size() || left() < n) return nullptr;
        std::memmove(buf_.data(), buf_.data() + at_, len_ - at_);
        base_ += at_;
        len_ -= at_;
        at_ = 0;
        const auto want = static_cast<std::size_t>(std::min<Bytes>(buf_.size() - len_, size_ - base_ - len_));
        in_.clear();
        if (!in_.seekg(static_cast<std::streamoff>(base_ + len_)) ||
            !in_.read(reinterpret_cast<char*>(buf_.data() + len_), static_cast<std::streamsize>(want)))
            return nullptr;
        len_ += want;
        return buf_.data();
    }
    // What is held from the position on, at least one byte unless the file has ended.
    std::string_view some() {
        if (at_ == len_ && !need(1)) return {};
        return {reinterpret_cast<const char*>(buf_.data() + at_), len_ - at_};
    }
    void advance(std::size_t n) { at_ += n; }

    // False, and the reader at the end, when fewer than `n` bytes are left.
    bool skip(Bytes n) {
        if (n > left()) {
            seek(size_);
            return false;
        }
        return seek(pos() + n);
    }
    bool seek(Bytes to) {
        if (to > size_) return false;
        if (to >= base_ && to - base_ <= len_) {
            at_ = static_cast<std::size_t>(to - base_);
        } else {
            base_ = to;
            at_ = len_ = 0;
        }
        return true;
    }
    // Moves on to the next `byte`; false when there is none.
    bool skip_to(unsigned char byte) {
        for (std::string_view s = some(); !s.empty(); s = some()) {
            if (const void* hit = std::memchr(s.data(), byte, s.size())) {
                advance(static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()));
                return true;
            }
            advance(s.size());
        }
        return false;
    }

private:
    std::ifstream in_;
    std::vector<unsigned char> buf_;
    Bytes size_ = 0, base_ = 0;
    std::size_t at_ = 0, len_ = 0;
    bool ok_ = false;
};

Bytes big_endian(const unsigned char* p, unsigned n) {
    Bytes v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
Bytes little_endian(const unsigned char* p, unsigned n) {
    Bytes v = 0;
    for (unsigned i = n; i > 0; --i) v = (v << 8) | p[i - 1];
    return v;
}

// The metadata counted so far. Past the bound nothing more is inflated; `at_least` tells that a
// compressed part, or the directories of a TIFF, were read only that far.
struct Measure {
    Bytes bytes = 0;
    bool at_least = false;

    void add(Bytes n) { bytes = n > NO_END - bytes ? NO_END : bytes + n; }
    bool over() const { return bytes > HEIF_METADATA_LIMIT; }
    Bytes room() const { return over() ? 0 : HEIF_METADATA_LIMIT - bytes; }
};

constexpr std::size_t PIECE = std::size_t{1} << 16, TIFF_PIECE = std::size_t{1} << 12;

// Reads a zlib stream of `length` bytes from the reader's position and counts what it inflates
// to, inflating no further than one piece past the measure's room. The reader ends anywhere within
// the stream.
void count_inflated(Reader& r, Bytes length, Measure& m) {
    if (m.over()) {
        m.at_least = true;
        return;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    std::array<unsigned char, PIECE> out{};
    const Bytes room = m.room();
    Bytes made = 0;
    int rc = Z_OK;
    while (length > 0 && rc == Z_OK && made <= room) {
        const std::string_view in = r.some();
        if (in.empty()) break;
        const auto n = static_cast<uInt>(std::min<Bytes>({in.size(), length, PIECE}));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = n;
        while (z.avail_in > 0 && rc == Z_OK && made <= room) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            made += out.size() - z.avail_out;
        }
        const uInt used = n - z.avail_in;
        r.advance(used);
        length -= used;
        if (used == 0) break;
    }
    inflateEnd(&z);
    m.add(made);
    if (made > room) m.at_least = true;
}

// Moves past a text field ended by a zero byte, within `end`; false when there is none.
bool past_field(Reader& r, Bytes end) {
    while (r.pos() < end) {
        const unsigned char* p = r.need(1);
        if (!p) return false;
        r.advance(1);
        if (*p == 0) return true;
    }
    return false;
}

// Text chunks (plain, compressed and international), the ICC profile and the EXIF block: what
// the PNG loader keeps of a file's chunks, wherever they stand.
void measure_png(Reader& r, Measure& m) {
    r.skip(8);
    for (;;) {
        const unsigned char* h = r.need(8);
        if (!h) return;
        const Bytes length = big_endian(h, 4);
        const std::string_view type(reinterpret_cast<const char*>(h) + 4, 4);
        r.advance(8);
        const Bytes start = r.pos(), end = start + std::min(length, r.left());
        if (type == "tEXt" || type == "eXIf") {
            m.add(end - start);
        } else if (type == "zTXt" || type == "iCCP") {
            // A keyword, the compression method, then the stream.
            if (past_field(r, end) && r.skip(1) && r.pos() <= end) {
                m.add(r.pos() - start);
                count_inflated(r, end - r.pos(), m);
            }
        } else if (type == "iTXt") {
            // A keyword, whether the text is compressed, the method, a language and a translated
            // keyword, then the text.
            if (past_field(r, end) && r.pos() + 2 <= end) {
                const unsigned char* flag = r.need(2);
                const bool compressed = flag && flag[0] != 0;
                r.skip(2);
                if (flag && past_field(r, end) && past_field(r, end)) {
                    m.add(r.pos() - start);
                    if (compressed) count_inflated(r, end - r.pos(), m);
                    else m.add(end - r.pos());
                }
            }
        } else if (type == "IEND") {
            return;
        }
        if (end - start < length || !r.seek(end) || !r.skip(4)) return;  // the data, then its CRC
    }
}

// Application segments (EXIF, XMP and its extension, ICC, IPTC) and comments, in the header and
// between scans, up to the end of the picture.
void measure_jpeg(Reader& r, Measure& m) {
    r.skip(2);
    bool in_scan = false;
    for (;;) {
        if (in_scan && !r.skip_to(0xFF)) return;
        const unsigned char* p = r.need(2);
        if (!p || p[0] != 0xFF) return;
        const unsigned marker = p[1];
        if (marker == 0xFF) {  // a fill byte
            r.advance(1);
            continue;
        }
        r.advance(2);
        if (marker == 0xD9) return;
        // Markers that stand alone: a byte stuffed into the scan's data, restarts, the start.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        const unsigned char* l = r.need(2);
        if (!l) return;
        const Bytes length = big_endian(l, 2);
        if (length < 2) return;
        r.advance(2);
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) m.add(std::min(length - 2, r.left()));
        if (!r.skip(length - 2)) return;
        if (marker == 0xDA) in_scan = true;
    }
}

unsigned tiff_type_size(Bytes type) {
    switch (type) {
        case 3: case 8: return 2;                            // SHORT, SSHORT
        case 4: case 9: case 11: case 13: return 4;          // LONG, SLONG, FLOAT, IFD
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL, DOUBLE, LONG8, IFD8
        default: return 1;                                   // BYTE, ASCII, UNDEFINED and unknown
    }
}

// More directories than any picture has: pages, their EXIF, GPS and interoperability tags and
// their sub-pictures. Each one read is counted besides, so a chain of overlapping ones ends too.
constexpr std::size_t MAX_TIFF_DIRECTORIES = 65536;
constexpr Bytes MAX_SUB_DIRECTORIES = 16;  // followed from one tag

// Every tag's data in every directory the file's chains reach: the pages, the EXIF, GPS and
// interoperability directories and the sub-pictures. A directory is read once, however often it
// is pointed at; the directories themselves are counted too, and no more of them are read once
// they alone pass the bound.
void measure_tiff(Reader& r, Measure& m, bool little, bool big) {
    const auto num = [little](const unsigned char* p, unsigned n) {
        return little ? little_endian(p, n) : big_endian(p, n);
    };
    const unsigned offset_size = big ? 8 : 4, count_size = big ? 8 : 2, entry_size = big ? 20 : 12;
    const unsigned char* h = r.need(big ? 16 : 8);
    if (!h) return;
    std::vector<Bytes> todo;
    const auto follow = [&todo](Bytes at) {
        if (todo.size() < MAX_TIFF_DIRECTORIES) todo.push_back(at);
    };
    follow(num(h + (big ? 8 : 4), offset_size));
    std::set<Bytes> seen;
    struct Array {
        Bytes at, count;
        unsigned size;
    };
    std::vector<Array> arrays;  // sub-directory offsets held outside their entry, one tag's a directory
    std::size_t directories = 0;
    Bytes structure = 0;  // of the directories read
    const auto within = [&structure] { return structure <= HEIF_METADATA_LIMIT; };
    while (!todo.empty() && within() && directories < MAX_TIFF_DIRECTORIES) {
        const Bytes at = todo.back();
        todo.pop_back();
        if (at == 0 || at >= r.size() || !seen.insert(at).second) continue;
        r.seek(at);
        ++directories;
        const unsigned char* c = r.need(count_size);
        if (!c) continue;
        Bytes entries = num(c, count_size);
        r.advance(count_size);
        entries = std::min(entries, r.left() / entry_size);  // those the file holds
        m.add(count_size + entries * entry_size + offset_size);
        structure += count_size + entries * entry_size + offset_size;
        for (Bytes i = 0; i < entries && within(); ++i) {
            const unsigned char* e = r.need(entry_size);
            if (!e) break;
            const Bytes tag = num(e, 2), type = num(e + 2, 2), count = num(e + 4, big ? 8 : 4);
            const unsigned char* value = e + (big ? 12 : 8);
            const unsigned size = tiff_type_size(type);
            const Bytes data = count > NO_END / size ? NO_END : count * size;
            const bool inline_data = data <= offset_size;
            if (!inline_data) {
                const Bytes where = num(value, offset_size);
                m.add(where >= r.size() ? 0 : std::min(data, r.size() - where));
            }
            if (tag == 34665 || tag == 34853 || tag == 40965) {  // EXIF, GPS, interoperability
                follow(num(value, inline_data ? std::min(size, offset_size) : offset_size));
            } else if (tag == 330 && count > 0 && (size == 4 || size == 8)) {  // sub-pictures
                if (inline_data)
                    for (Bytes k = 0; k < count; ++k) follow(num(value + k * size, size));
                else if (arrays.empty())
                    arrays.push_back({num(value, offset_size), std::min(count, MAX_SUB_DIRECTORIES), size});
            }
            r.advance(entry_size);
        }
        if (const unsigned char* next = r.need(offset_size)) follow(num(next, offset_size));
        for (const Array& a : arrays) {
            if (!r.seek(a.at)) continue;
            for (Bytes k = 0; k < a.count; ++k) {
                const unsigned char* p = r.need(a.size);
                if (!p) break;
                follow(num(p, a.size));
                r.advance(a.size);
            }
        }
        arrays.clear();
    }
    if (!within()) m.at_least = true;
}

// The EXIF, XMP and ICC chunks.
void measure_webp(Reader& r, Measure& m) {
    r.skip(12);
    for (;;) {
        const unsigned char* h = r.need(8);
        if (!h) return;
        const std::string_view type(reinterpret_cast<const char*>(h), 4);
        const Bytes length = little_endian(h + 4, 4);
        r.advance(8);
        if (type == "EXIF" || type == "XMP " || type == "ICCP") m.add(std::min(length, r.left()));
        if (!r.skip(length + (length & 1))) return;
    }
}

// The ICC profile of a version 5 header, embedded or named: its only metadata.
void measure_bmp(Reader& r, Measure& m) {
    constexpr unsigned FILE_HEADER = 14, V5_HEADER = 124;
    const unsigned char* h = r.need(FILE_HEADER + 4);
    if (!h || little_endian(h + FILE_HEADER, 4) < V5_HEADER) return;
    h = r.need(FILE_HEADER + V5_HEADER);
    if (!h) return;
    const Bytes at = FILE_HEADER + little_endian(h + FILE_HEADER + 112, 4);
    const Bytes length = little_endian(h + FILE_HEADER + 116, 4);
    if (length > 0 && at < r.size()) m.add(std::min(length, r.size() - at));
}

struct TiffKind {
    bool little, big;
};
std::optional<TiffKind> tiff_kind(std::string_view magic) {
    const std::string_view head = magic.substr(0, 4);
    if (head == std::string_view("II*\0", 4)) return TiffKind{true, false};
    if (head == std::string_view("MM\0*", 4)) return TiffKind{false, false};
    if (head == std::string_view("II+\0", 4)) return TiffKind{true, true};
    if (head == std::string_view("MM\0+", 4)) return TiffKind{false, true};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> picture_metadata_over_limit(const std::string& path) {
    Reader r(path, PIECE);
    if (!r.ok()) return std::nullopt;
    const unsigned char* head = r.need(static_cast<std::size_t>(std::min<Bytes>(16, r.size())));
    if (!head || r.size() < 12) return std::nullopt;
    const std::string_view magic(reinterpret_cast<const char*>(head), 12);

    if (magic.substr(4, 4) == "ftyp") return heif_metadata_over_limit(path);
    Measure m;
    if (magic.substr(0, 8) == "\x89PNG\r\n\x1A\n") measure_png(r, m);
    else if (magic.substr(0, 3) == "\xFF\xD8\xFF") measure_jpeg(r, m);
    else if (auto tiff = tiff_kind(magic)) {
        // Small pieces: the directories may lie anywhere, each one read where it is.
        Reader directories(path, TIFF_PIECE);
        if (directories.ok()) measure_tiff(directories, m, tiff->little, tiff->big);
    }
    else if (magic.substr(0, 4) == "RIFF" && magic.substr(8, 4) == "WEBP") measure_webp(r, m);
    else if (magic.substr(0, 2) == "BM") measure_bmp(r, m);
    if (!m.over()) return std::nullopt;
    return tags_past_limit(m.at_least ? "more than " + tags_megabytes(m.bytes - m.bytes % (Bytes{1} << 20))
                                      : tags_megabytes(m.bytes));
}

}  // namespace zelvo
