/*
 * Builds QuickTime and MP4 files as strings, from the innermost box outwards, with sample tables
 * that can claim far more than the file holds. Each writer hands write_movie() a callback that
 * makes the movie box for a given data offset; the box goes before the data, so it is built once
 * to learn its size and again with the real offset. The writers differ mainly in the Samples they
 * pass to track(): how many, how large, and whether they share a chunk.
 */
#include "support/hostile_videos.h"

#include <vips/vips8>

#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

namespace zelvo::test {

namespace fs = std::filesystem;

namespace {

// The braces build the string from single characters, so zero bytes are kept: 0x200 becomes 00 00
// 02 00.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string zeros(size_t n) { return std::string(n, '\0'); }

// The size counts its own four bytes and the type's four, so `type` must be exactly four
// characters long. An empty full box comes to 12 bytes: 8 of header and 4 of version and flags.
std::string box(const char* type, std::initializer_list<std::string> parts) {
    std::string body;
    for (const auto& p : parts) body += p;
    return be32(static_cast<std::uint32_t>(8 + body.size())) + type + body;
}
// Version and flags share one 32-bit word; the version is 0 as long as `flags` fits in the lower
// 24 bits.
std::string full_box(const char* type, std::uint32_t flags, std::initializer_list<std::string> parts) {
    std::string body = be32(flags);
    for (const auto& p : parts) body += p;
    return box(type, {body});
}

std::string matrix() {
    return be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x10000) + be32(0) + be32(0) + be32(0) +
           be32(0x40000000);
}

// Time units per second. Each sample lasts one unit, so durations equal sample counts: 90 samples
// make three seconds.
constexpr std::uint32_t TIMESCALE = 30;

// How a track's samples lie in the file.
struct Samples {
    std::uint32_t count = 0;
    std::uint32_t size = 0;                    // each, in a constant sample-size table
    std::vector<std::uint32_t> chunk_offsets;  // one chunk each, or one chunk of all samples
};

std::string track(std::uint32_t id, int width, int height, const Samples& s) {
    // A single offset means one chunk with all samples back to back; otherwise each sample has a
    // chunk of its own and `chunk_offsets` needs `count` entries.
    const std::uint32_t per_chunk = s.chunk_offsets.size() == 1 ? s.count : 1;
    std::string offsets;
    offsets.reserve(s.chunk_offsets.size() * 4);
    for (std::uint32_t o : s.chunk_offsets) offsets += be32(o);
    const std::string entry =
        box("jpeg", {zeros(6), be16(1), zeros(16), be16(width), be16(height), be32(0x480000), be32(0x480000), be32(0),
                     be16(1), zeros(32), be16(24), be16(0xffff)});
    // The time and chunk tables need one entry each however many samples there are. A sample size
    // other than 0 applies to all of them and no list of sizes follows, so 40 million samples take
    // no more table bytes than one.
    const std::string stbl =
        box("stbl", {full_box("stsd", 0, {be32(1), entry}), full_box("stts", 0, {be32(1), be32(s.count), be32(1)}),
                     full_box("stsc", 0, {be32(1), be32(1), be32(per_chunk), be32(1)}),
                     full_box("stsz", 0, {be32(s.size), be32(s.count)}),
                     full_box("stco", 0, {be32(static_cast<std::uint32_t>(s.chunk_offsets.size())), offsets})});
    const std::string minf = box(
        "minf", {full_box("vmhd", 1, {zeros(8)}),
                 box("dinf", {full_box("dref", 0, {be32(1), full_box("url ", 1, {})})}), stbl});
    const std::string mdia =
        box("mdia", {full_box("mdhd", 0, {be32(0), be32(0), be32(TIMESCALE), be32(s.count), be16(0x55c4), be16(0)}),
                     full_box("hdlr", 0, {be32(0), "vide", zeros(12), std::string("v\0", 2)}), minf});
    // Width and height are 16.16 fixed-point here, unlike the plain 16-bit integers of the sample
    // entry: 320 is stored as 0x01400000.
    const std::string tkhd =
        full_box("tkhd", 3, {be32(0), be32(0), be32(id), be32(0), be32(s.count), zeros(8), zeros(8), matrix(),
                             be32(static_cast<std::uint32_t>(width) << 16), be32(static_cast<std::uint32_t>(height) << 16)});
    return box("trak", {tkhd, mdia});
}

std::string movie(const std::vector<std::string>& tracks, std::uint32_t duration) {
    // The last field is the next free track id, which is the number of tracks plus one because
    // callers number them from 1.
    std::string body = full_box("mvhd", 0, {be32(0), be32(0), be32(TIMESCALE), be32(duration), be32(0x10000),
                                            be16(0x100), zeros(10), matrix(), zeros(24),
                                            be32(static_cast<std::uint32_t>(tracks.size() + 1))});
    for (const auto& t : tracks) body += t;
    return box("moov", {body});
}

// `head`, then a movie box made by `make_moov` for data that starts at the offset it is given,
// then that data in a media-data box.
template <class MakeMoov>
void write_movie(const fs::path& path, const std::string& head, const std::string& data, MakeMoov make_moov) {
    // The movie box's size does not depend on the offsets it holds.
    const size_t moov_size = make_moov(0).size();
    // The 8 skips the header of the media-data box. With a 20-byte file type box and a movie box
    // of 600 bytes, the data starts at 628. Offsets and box sizes are 32-bit, so the whole file
    // must stay below 4 GiB.
    const auto data_at = static_cast<std::uint32_t>(head.size() + moov_size + 8);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << head << make_moov(data_at) << be32(static_cast<std::uint32_t>(8 + data.size())) << "mdat" << data;
    if (!f.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string quicktime_type() { return box("ftyp", {"qt  ", be32(0x200), "qt  "}); }

}  // namespace

std::string black_jpeg(int width, int height) {
    if (VIPS_INIT("zelvo-test")) throw std::runtime_error("libvips cannot start");
    vips::VImage black = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
    void* buf = nullptr;
    size_t len = 0;
    black.write_to_buffer(".jpg", &buf, &len, vips::VImage::option()->set("Q", 75));
    // Copied because libvips allocated the buffer through GLib, and g_free has to release it.
    std::string bytes(static_cast<const char*>(buf), len);
    g_free(buf);
    return bytes;
}

void write_one_frame_movie(const fs::path& path, const std::string& frame, int width, int height,
                           std::uint32_t samples) {
    write_movie(path, quicktime_type(), frame, [&](std::uint32_t at) {
        // Samples within a chunk follow one another, so only a chunk per sample lets them all
        // start at the same frame. Each further sample costs four bytes of offset table: 1000
        // samples take 4000 bytes.
        Samples s{samples, static_cast<std::uint32_t>(frame.size()), std::vector<std::uint32_t>(samples, at)};
        return movie({track(1, width, height, s)}, samples);
    });
}

void write_huge_index_mp4(const fs::path& path, int tracks, std::uint32_t samples) {
    const std::string head = box("ftyp", {"isom", be32(0x200), "isomiso2mp41"});
    // Only 16 bytes of data exist, shared by all tracks, while each track's table claims `samples`
    // bytes from the same offset.
    write_movie(path, head, std::string(16, '\xff'), [&](std::uint32_t at) {
        std::vector<std::string> t;
        for (int i = 1; i <= tracks; ++i) t.push_back(track(static_cast<std::uint32_t>(i), 320, 240, {samples, 1, {at}}));
        return movie(t, samples);
    });
}

void write_noise_movie(const fs::path& path, std::uint32_t samples, std::uint32_t sample_bytes) {
    // Widened before multiplying, as the product of two 32-bit numbers could wrap around.
    std::string noise(static_cast<size_t>(samples) * sample_bytes, '\0');
    // The fixed seed gives the same noise on every run.
    std::mt19937 rng(40);
    for (char& c : noise) c = static_cast<char>(rng());
    write_movie(path, quicktime_type(), noise, [&](std::uint32_t at) {
        return movie({track(1, 1920, 1080, {samples, sample_bytes, {at}})}, samples);
    });
}

// Keeps the photo's bytes at the front, where offsets counted from the start of the file still
// hold, and counts the new frame's offset from behind them. The input is closed before
// write_movie() truncates the same path. An empty file is refused like an unreadable one.
void append_movie_track(const fs::path& path, const std::string& frame, int width, int height) {
    std::string head;
    {
        std::ifstream in(path, std::ios::binary);
        head.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (head.empty()) throw std::runtime_error("cannot read " + path.string());
    write_movie(path, head, frame, [&](std::uint32_t at) {
        Samples s{1, static_cast<std::uint32_t>(frame.size()), {at}};
        return movie({track(1, width, height, s)}, 1);
    });
}

}  // namespace zelvo::test
