#include "media/metadata/source_mark.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "media/metadata/jpeg_structure.h"

namespace zelvo {

namespace {

constexpr std::int64_t SAMPLE = 64 * 1024;
constexpr std::uint8_t VERSION = 1;
constexpr size_t PAYLOAD = 1 + 8 + 8;  // version, size, digest

// The box type "uuid" with our own 16 bytes after it.
constexpr std::array<unsigned char, 16> BOX_UUID = {0x5a, 0x65, 0x6c, 0x76, 0x6f, 0x53, 0x72, 0x63,
                                                    0x9e, 0x41, 0x4b, 0x0d, 0xa7, 0x31, 0x22, 0xc8};
constexpr size_t BOX_SIZE = 8 + 16 + PAYLOAD;

// FNV-1a, 64 bits: what it guards against is chance, not an adversary.
struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 0x100000001b3ull;
        }
    }
};

void put_be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t get_be(std::string_view in, size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    return v;
}

std::string payload(const SourceIdentity& id) {
    std::string p(1, static_cast<char>(VERSION));
    put_be(p, static_cast<std::uint64_t>(id.size), 8);
    put_be(p, id.digest, 8);
    return p;
}

std::optional<SourceIdentity> from_payload(std::string_view p) {
    if (p.size() != PAYLOAD || static_cast<std::uint8_t>(p[0]) != VERSION) return std::nullopt;
    return SourceIdentity{static_cast<std::int64_t>(get_be(p, 1, 8)), get_be(p, 9, 8)};
}

std::optional<std::string> read_at(std::ifstream& in, std::int64_t at, size_t n) {
    std::string buf(n, '\0');
    in.clear();
    in.seekg(at);
    if (!in.read(buf.data(), static_cast<std::streamsize>(n))) return std::nullopt;
    return buf;
}

// ---- JPEG: an APP15 segment, among the application segments that follow the start marker.

const std::string_view JPEG_SIGNATURE = JPEG_SOURCE_MARK_SIGNATURE;

std::string jpeg_segment(const SourceIdentity& id) {
    const std::string data = std::string(JPEG_SIGNATURE) + payload(id);
    std::string seg = "\xFF";
    seg += static_cast<char>(JPEG_SOURCE_MARK_MARKER);
    put_be(seg, data.size() + 2, 2);
    return seg + data;
}

bool is_app_or_comment(unsigned m) { return (m >= 0xE0 && m <= 0xEF) || m == 0xFE; }

std::optional<SourceIdentity> jpeg_recorded(std::ifstream& in) {
    std::int64_t pos = 2;
    for (int segments = 0; segments < 1000; ++segments) {
        auto head = read_at(in, pos, 4);
        if (!head || static_cast<unsigned char>((*head)[0]) != 0xFF) return std::nullopt;
        const unsigned m = static_cast<unsigned char>((*head)[1]);
        if (m == 0xFF) {
            ++pos;
            continue;
        }
        // The mark stands before the picture's tables; nothing after them is looked at.
        if (!is_app_or_comment(m)) return std::nullopt;
        const auto len = static_cast<std::int64_t>(get_be(*head, 2, 2));
        if (len < 2) return std::nullopt;
        if (m == JPEG_SOURCE_MARK_MARKER && static_cast<size_t>(len) == 2 + JPEG_SIGNATURE.size() + PAYLOAD) {
            auto data = read_at(in, pos + 4, static_cast<size_t>(len - 2));
            if (data && std::string_view(*data).substr(0, JPEG_SIGNATURE.size()) == JPEG_SIGNATURE)
                return from_payload(std::string_view(*data).substr(JPEG_SIGNATURE.size()));
        }
        pos += 2 + len;
    }
    return std::nullopt;
}

// The JPEG's bytes with the mark in place (after the leading application segments), or none
// when its leading segments cannot be walked.
std::optional<std::string> jpeg_marked(const std::string& bytes, const SourceIdentity& id) {
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && static_cast<unsigned char>(bytes[pos]) == 0xFF) {
        const unsigned m = static_cast<unsigned char>(bytes[pos + 1]);
        if (!is_app_or_comment(m)) break;
        const size_t len = get_be(bytes, pos + 2, 2);
        if (len < 2 || pos + 2 + len > bytes.size()) return std::nullopt;
        const std::string_view data = std::string_view(bytes).substr(pos + 4, len - 2);
        if (m == JPEG_SOURCE_MARK_MARKER && data.substr(0, JPEG_SIGNATURE.size()) == JPEG_SIGNATURE)
            return bytes.substr(0, pos) + jpeg_segment(id) + bytes.substr(pos + 2 + len);
        pos += 2 + len;
    }
    if (pos + 2 > bytes.size() || static_cast<unsigned char>(bytes[pos]) != 0xFF) return std::nullopt;
    return bytes.substr(0, pos) + jpeg_segment(id) + bytes.substr(pos);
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
// end of the file" would swallow anything added after it).
std::optional<std::vector<Box>> iso_boxes(std::ifstream& in, std::int64_t file_size) {
    std::vector<Box> boxes;
    std::int64_t pos = 0;
    while (pos < file_size) {
        if (boxes.size() > 100000) return std::nullopt;
        auto head = read_at(in, pos, 8);
        if (!head) return std::nullopt;
        std::int64_t size = static_cast<std::int64_t>(get_be(*head, 0, 4));
        std::int64_t header = 8;
        if (size == 1) {
            auto large = read_at(in, pos + 8, 8);
            if (!large) return std::nullopt;
            size = static_cast<std::int64_t>(get_be(*large, 0, 8));
            header = 16;
        }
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

std::string iso_box(const SourceIdentity& id) {
    std::string box;
    put_be(box, BOX_SIZE, 4);
    box += "uuid";
    box.append(reinterpret_cast<const char*>(BOX_UUID.data()), BOX_UUID.size());
    return box + payload(id);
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
    if (!head) return Form::Other;
    if (head->compare(0, 3, "\xFF\xD8\xFF") == 0) return Form::Jpeg;
    return iso_start(*head) ? Form::Iso : Form::Other;
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool record_iso(std::ifstream& in, const std::string& output, std::int64_t size, const SourceIdentity& id,
                std::string* error) {
    auto boxes = iso_boxes(in, size);
    in.close();
    if (!boxes) return true;
    std::int64_t at = size;
    for (const Box& b : *boxes)
        if (b.ours) at = b.at;
    std::fstream out(output, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) return fail(error, "cannot open " + output + " to record its source");
    out.seekp(at);
    const std::string box = iso_box(id);
    out.write(box.data(), static_cast<std::streamsize>(box.size()));
    out.close();
    if (!out) {
        std::error_code ec;
        if (at == size) std::filesystem::resize_file(output, static_cast<std::uintmax_t>(size), ec);
        return fail(error, "cannot write " + output + " to record its source");
    }
    return true;
}

bool record_jpeg(std::ifstream& in, const std::string& output, const SourceIdentity& id, std::string* error) {
    in.close();
    auto bytes = read_jpeg_file(output);
    if (!bytes) return fail(error, "cannot read " + output + " to record its source");
    auto marked = jpeg_marked(*bytes, id);
    if (!marked) return true;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(marked->data(), static_cast<std::streamsize>(marked->size()));
    out.close();
    if (!out) return fail(error, "cannot write " + output + " to record its source");
    return true;
}

}  // namespace

std::optional<SourceIdentity> source_identity(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto size = size_of(path);
    if (!in || !size) return std::nullopt;
    Fnv f;
    std::string n;
    put_be(n, static_cast<std::uint64_t>(*size), 8);
    f.add(n.data(), n.size());
    const auto sample = [&](std::int64_t from, std::int64_t to) {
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
        const std::int64_t mid = *size / 2 - SAMPLE / 2;
        ok = sample(0, SAMPLE) && sample(mid, mid + SAMPLE) && sample(*size - SAMPLE, *size);
    }
    if (!ok) return std::nullopt;
    return SourceIdentity{*size, f.h};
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

bool record_source(const std::string& input, const std::string& output, const platform::FileTimes& times,
                   std::string* error) {
    std::ifstream in(output, std::ios::binary);
    auto size = size_of(output);
    if (!in || !size) return fail(error, "cannot read " + output + " to record its source");
    const Form form = form_of(in);
    if (form == Form::Other) return true;
    auto id = source_identity(input);
    if (!id) return fail(error, "cannot read " + input);
    const bool ok = form == Form::Jpeg ? record_jpeg(in, output, *id, error) : record_iso(in, output, *size, *id, error);
    if (!ok) return false;
    std::string why;
    if (!platform::set_file_times(output, times.atime, times.mtime, &why)) return fail(error, why);
    return true;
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
        if (ga == 0 || !fa || !fb) return !fa.bad() && !fb.bad() && fa.eof() == fb.eof();
    }
}

namespace {

// |a - b| <= 2 s, for any two times a file system can hold.
bool within_two_seconds(platform::FileTime a, platform::FileTime b) {
    if (b < a) std::swap(a, b);
    constexpr std::int64_t LIMIT = 2;
    if (a.seconds > std::numeric_limits<std::int64_t>::max() - LIMIT) return true;
    return b <= platform::FileTime::from_parts(a.seconds + LIMIT, a.nanoseconds);
}

}  // namespace

bool made_from_input(const std::string& input, const std::string& output, bool byte_copy) {
    if (auto recorded = recorded_source(output)) {
        const auto id = source_identity(input);
        return id && *id == *recorded;
    }
    if (same_bytes(input, output)) return true;
    if (byte_copy) return false;
    const auto in_times = platform::get_file_times(input);
    const auto out_times = platform::get_file_times(output);
    if (!in_times || !out_times) return false;
    return within_two_seconds(in_times->mtime, out_times->mtime);
}

}  // namespace zelvo
