/*
 * Fingerprints a file from its size and up to three 64 KiB windows, on its own or beside a full
 * hash in one pass, and reads back a fingerprint stored in a JPEG segment or a top-level ISO box.
 * The two fingerprinting routes must feed the same bytes in the same order, or one file would get
 * two digests. The reader chooses the container from the first eight bytes, walks its headers
 * through `read_at` and hands the 17 payload bytes to `from_payload`. The byte comparisons stand
 * apart and share just `size_of`. Failure comes back as an empty optional or as false.
 */
#include "media/metadata/source_mark.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "media/metadata/jpeg_structure.h"

namespace zelvo {

namespace {

// Part of the digest's definition: another window length would give large files other digests, and
// values already recorded would no longer compare equal.
constexpr std::int64_t SAMPLE = 64 * 1024;
constexpr std::uint8_t VERSION = 1;
constexpr size_t PAYLOAD = 1 + 8 + 8;  // version, size, digest

// The box type "uuid" with our own 16 bytes after it.
constexpr std::array<unsigned char, 16> BOX_UUID = {0x5a, 0x65, 0x6c, 0x76, 0x6f, 0x53, 0x72, 0x63,
                                                    0x9e, 0x41, 0x4b, 0x0d, 0xa7, 0x31, 0x22, 0xc8};
// 8 + 16 + 17 = 41 bytes; `iso_boxes` checks the uuid of a box of exactly this size and no other.
constexpr size_t BOX_SIZE = 8 + 16 + PAYLOAD;

// FNV-1a, 64 bits: what it guards against is chance, not an adversary.
struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The state carries over between calls, so a window fed in pieces gives the same digest as one
    // fed whole. `whole_identity` relies on this when a window straddles two reads.
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Without the cast, a byte from 0x80 up would be sign-extended where `char` is signed
            // and change the upper bits of the hash.
            h ^= static_cast<unsigned char>(p[i]);
            h *= 0x100000001b3ull;
        }
    }
};

void put_be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Big-endian, the inverse of `put_be`: the bytes 01 2C give 300. Callers pass a range that lies
// inside `in`.
std::uint64_t get_be(std::string_view in, size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    return v;
}

// Byte 0 is the version, bytes 1 to 8 the size, bytes 9 to 16 the digest. The length is tested
// first, so that `p[0]` exists.
std::optional<SourceIdentity> from_payload(std::string_view p) {
    if (p.size() != PAYLOAD || static_cast<std::uint8_t>(p[0]) != VERSION) return std::nullopt;
    return SourceIdentity{static_cast<std::int64_t>(get_be(p, 1, 8)), get_be(p, 9, 8)};
}

// All or nothing: a read that meets the end of the file before `n` bytes gives none, never a
// shortened string.
std::optional<std::string> read_at(std::ifstream& in, std::int64_t at, size_t n) {
    std::string buf(n, '\0');
    // An earlier short read leaves the fail bit set, and `seekg` would then do nothing.
    in.clear();
    in.seekg(at);
    if (!in.read(buf.data(), static_cast<std::streamsize>(n))) return std::nullopt;
    return buf;
}

// ---- JPEG: an APP15 segment, among the application segments that follow the start marker.

const std::string_view JPEG_SIGNATURE = JPEG_SOURCE_MARK_SIGNATURE;

bool is_app_or_comment(unsigned m) { return (m >= 0xE0 && m <= 0xEF) || m == 0xFE; }

std::optional<SourceIdentity> jpeg_recorded(std::ifstream& in) {
    std::int64_t pos = 2;
    // Bounds the walk on a file made of endless tiny segments; a fill byte uses up a turn too.
    for (int segments = 0; segments < 1000; ++segments) {
        auto head = read_at(in, pos, 4);
        if (!head || static_cast<unsigned char>((*head)[0]) != 0xFF) return std::nullopt;
        const unsigned m = static_cast<unsigned char>((*head)[1]);
        // A marker may be preceded by extra 0xFF fill bytes, so step one byte and read the header
        // again.
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        // The mark stands before the picture's tables; nothing after them is looked at.
        if (!is_app_or_comment(m)) return std::nullopt;
        const auto len = static_cast<std::int64_t>(get_be(*head, 2, 2));
        // The length counts its own two bytes, so anything below 2 is malformed, and `len - 2`
        // below would go negative.
        if (len < 2) return std::nullopt;
        // The exact length is tested before the data is read, so other APP15 segments cost no more
        // than their header. One of the right length but another signature is passed over, while a
        // matching signature ends the search even if its version is unknown.
        if (m == JPEG_SOURCE_MARK_MARKER && static_cast<size_t>(len) == 2 + JPEG_SIGNATURE.size() + PAYLOAD) {
            auto data = read_at(in, pos + 4, static_cast<size_t>(len - 2));
            if (data && std::string_view(*data).substr(0, JPEG_SIGNATURE.size()) == JPEG_SIGNATURE)
                return from_payload(std::string_view(*data).substr(JPEG_SIGNATURE.size()));
        }
        // The two marker bytes are not in `len`: a segment at 2 with length 16 puts the next one
        // at 20.
        pos += 2 + len;
    }
    return std::nullopt;
}

// ---- ISO media files: a "uuid" box of our own among the top-level boxes.

bool iso_start(std::string_view head) {
    if (head.size() < 8) return false;
    const std::string_view type = head.substr(4, 4);
    for (const char* t : {"ftyp", "wide", "free", "skip", "moov", "mdat"})
        if (type == t) return true;
    return false;
}

struct Box {
    std::int64_t at = 0;
    std::int64_t size = 0;
    bool ours = false;
};

// The top-level boxes, when each has a size that keeps it inside the file (a last box "to the
// end of the file" never held a record after it).
std::optional<std::vector<Box>> iso_boxes(std::ifstream& in, std::int64_t file_size) {
    std::vector<Box> boxes;
    std::int64_t pos = 0;
    while (pos < file_size) {
        // Keeps the list's memory bounded when a file is packed with minimal boxes.
        if (boxes.size() > 100000) return std::nullopt;
        auto head = read_at(in, pos, 8);
        if (!head) return std::nullopt;
        std::int64_t size = static_cast<std::int64_t>(get_be(*head, 0, 4));
        std::int64_t header = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            auto large = read_at(in, pos + 8, 8);
            if (!large) return std::nullopt;
            size = static_cast<std::int64_t>(get_be(*large, 0, 8));
            header = 16;
        }
        // Sizes below the header would stall the walk or move it backwards; this also catches a
        // 64-bit size that turned negative in the cast. Subtracting `pos` instead of adding `size`
        // to it avoids overflow.
        if (size < header || size > file_size - pos) return std::nullopt;
        Box b{pos, size, false};
        if (head->substr(4, 4) == "uuid" && size == static_cast<std::int64_t>(BOX_SIZE)) {
            auto uuid = read_at(in, pos + 8, 16);
            b.ours = uuid && std::memcmp(uuid->data(), BOX_UUID.data(), BOX_UUID.size()) == 0;
        }
        boxes.push_back(b);
        pos += size;
    }
    return boxes;
}

std::optional<std::int64_t> size_of(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(n);
}

enum class Form { Jpeg, Iso, Other };

Form form_of(std::ifstream& in) {
    auto head = read_at(in, 0, 8);
    // A file under eight bytes is `Other`, even if it starts like a JPEG.
    if (!head) return Form::Other;
    if (head->compare(0, 3, "\xFF\xD8\xFF") == 0) return Form::Jpeg;
    return iso_start(*head) ? Form::Iso : Form::Other;
}

}  // namespace

std::optional<SourceIdentity> source_identity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto size = size_of(path);
    if (!in || !size) return std::nullopt;
    Fnv f;
    std::string n;
    // The size goes in first, as eight big-endian bytes, so files with equal samples but different
    // lengths feed different input to the hash.
    put_be(n, static_cast<std::uint64_t>(*size), 8);
    f.add(n.data(), n.size());
    const auto sample = [&](std::int64_t from, std::int64_t to) {
        // An empty range counts as success, so an empty file still has an identity, made from its
        // size alone.
        if (to <= from) return true;
        auto bytes = read_at(in, from, static_cast<size_t>(to - from));
        if (!bytes) return false;
        f.add(bytes->data(), bytes->size());
        return true;
    };
    bool ok;
    if (*size <= 3 * SAMPLE) {
        ok = sample(0, *size);
    } else {
        // Above 3 * SAMPLE the windows stay in order and never overlap. For 200000 bytes they are
        // 0 to 65536, 67232 to 132768 and 134464 to 200000.
        const std::int64_t mid = *size / 2 - SAMPLE / 2;
        ok = sample(0, SAMPLE) && sample(mid, mid + SAMPLE) && sample(*size - SAMPLE, *size);
    }
    if (!ok) return std::nullopt;
    return SourceIdentity{*size, f.h};
}

std::optional<WholeIdentity> whole_identity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto size = size_of(path);
    if (!in || !size) return std::nullopt;
    // The deleter frees the hash state on every return below.
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR) return std::nullopt;
    // The sampled digest takes the same windows as source_identity, met in order as the file is read.
    Fnv f;
    std::string n;
    put_be(n, static_cast<std::uint64_t>(*size), 8);
    f.add(n.data(), n.size());
    // Half-open ranges in ascending order; the order matters, since the FNV digest depends on the
    // sequence of bytes.
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    if (*size <= 3 * SAMPLE) {
        windows = {{0, *size}};
    } else {
        const std::int64_t mid = *size / 2 - SAMPLE / 2;
        windows = {{0, SAMPLE}, {mid, mid + SAMPLE}, {*size - SAMPLE, *size}};
    }
    // Kept by the thread: a megabyte made for each file sits at the allocator's threshold for
    // memory taken from the system, so each call mapped, zeroed and gave back the whole of it.
    thread_local std::vector<char> buf(1 << 20);
    std::int64_t at = 0;
    while (at < *size) {
        in.read(buf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(*size - at, static_cast<std::int64_t>(buf.size()))));
        const std::int64_t got = in.gcount();
        // Nothing read before the expected size is reached means that the file shrank or failed,
        // so no identity is given.
        if (got <= 0) return std::nullopt;
        XXH3_64bits_update(state.get(), buf.data(), static_cast<size_t>(got));
        for (const auto& [from, to] : windows) {
            // The part of the window that lies in this block, in file offsets; `lo - at` turns it
            // into a buffer offset. A window outside the block gives `lo >= hi` and adds nothing.
            const std::int64_t lo = std::max(from, at), hi = std::min(to, at + got);
            if (lo < hi) f.add(buf.data() + (lo - at), static_cast<size_t>(hi - lo));
        }
        at += got;
    }
    // A file that grew while it was read is not the file whose size was taken.
    if (in.peek() != std::char_traits<char>::eof() || in.bad()) return std::nullopt;
    return WholeIdentity{{*size, f.h}, XXH3_64bits_digest(state.get())};
}

std::optional<SourceIdentity> recorded_source(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    switch (form_of(in)) {
        case Form::Jpeg: return jpeg_recorded(in);
        case Form::Iso: {
            auto size = size_of(path);
            auto boxes = size ? iso_boxes(in, *size) : std::nullopt;
            if (!boxes) return std::nullopt;
            // Searched from the back, so the last of our boxes decides; if its payload is not
            // accepted, earlier ones are not tried.
            for (auto it = boxes->rbegin(); it != boxes->rend(); ++it) {
                if (!it->ours) continue;
                auto p = read_at(in, it->at + 8 + 16, PAYLOAD);
                return p ? from_payload(*p) : std::nullopt;
            }
            return std::nullopt;
        }
        case Form::Other: return std::nullopt;
    }
    return std::nullopt;
}

bool same_bytes(const std::string& a, const std::string& b) {
    const auto na = size_of(a), nb = size_of(b);
    if (!na || !nb || *na != *nb) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const auto ga = fa.gcount(), gb = fb.gcount();
        if (ga != gb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(ga)) != 0) return false;
        // A short read sets the end flag on both streams and ends the loop. When the length is an
        // exact multiple of the block, one more round reads zero bytes and ends it here. Equality
        // needs both to have reached their end without an I/O error.
        if (ga == 0 || !fa || !fb) return !fa.bad() && !fb.bad() && fa.eof() == fb.eof();
    }
}

bool starts_with_bytes(const std::string& file, const std::string& start) {
    const auto nf = size_of(file), ns = size_of(start);
    if (!nf || !ns || *nf < *ns) return false;
    std::ifstream ff(file, std::ios::binary), fs(start, std::ios::binary);
    if (!ff || !fs) return false;
    std::vector<char> bf(1 << 16), bs(1 << 16);
    // An empty `start` skips the loop, so any file that opens begins with it.
    for (std::int64_t left = *ns; left > 0;) {
        const auto want = static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(bs.size())));
        fs.read(bs.data(), want);
        ff.read(bf.data(), want);
        // `want` never exceeds what `start` still holds, so a short count means that a file
        // changed or could not be read.
        if (fs.gcount() != want || ff.gcount() != want || std::memcmp(bs.data(), bf.data(), static_cast<size_t>(want)) != 0)
            return false;
        left -= want;
    }
    return true;
}

}  // namespace zelvo
