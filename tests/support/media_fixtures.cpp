/*
 * Each maker writes its file under a temporary name in the target's directory and then renames it
 * to the wanted path, so a failed run of a tool leaves nothing at that path. Photos are computed
 * with libvips and may carry an EXIF block assembled here byte by byte; videos and animations come
 * from FFmpeg, and formats FFmpeg is not asked for directly go through libvips afterwards. The
 * ExifTool functions work on a finished file in place. Failures of the makers and of tag writing
 * surface as std::runtime_error, with the tool's own message where there is one.
 */
#include "support/media_fixtures.h"

#include <unistd.h>
#include <vips/vips8>

#include <atomic>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/constants.h"
#include "base/image_library.h"
#include "platform/process.h"

namespace zelvo::test {

namespace {

// Low byte first, to match the "II" header: 274 (0x0112) is stored as 12 01. The string must
// already be long enough, since nothing here grows it.
void put16(std::string& s, size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// One directory entry before encoding. Type 2 takes its value from `ascii`; the other types take a
// single value from `number`.
struct Entry {
    unsigned tag;
    unsigned type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::string ascii;
    unsigned number = 0;
};

// Writes one IFD at `at` (entries sorted by tag) with its out-of-line data after it; returns the
// offset just past what it wrote. Offsets are relative to the TIFF header at `base`.
size_t write_ifd(std::string& s, size_t base, size_t at, std::vector<Entry> entries, size_t* pointer_slot_for = nullptr,
                 unsigned pointer_tag = 0) {
    size_t n = entries.size();
    // The directory takes a 2-byte count, 12 bytes per entry and a 4-byte link to the next one.
    // Two entries at base + 8 therefore need 30 bytes, and the first out-of-line value starts at
    // base + 38.
    size_t data_at = at + 2 + n * 12 + 4;
    // Growing fills with zeros, which later serve as padding for values shorter than their 4-byte
    // field. The max keeps bytes already written from being cut off.
    s.resize(std::max(s.size(), data_at));
    put16(s, at, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        size_t p = at + 2 + i * 12;
        put16(s, p, e.tag);
        put16(s, p + 2, e.type);
        if (e.type == 2) {
            // The stored count includes the closing NUL: a date of 19 characters counts as 20
            // bytes.
            std::string v = e.ascii + '\0';
            put32(s, p + 4, static_cast<unsigned>(v.size()));
            // A value of up to 4 bytes stands in the entry itself; a longer one is replaced there
            // by its offset.
            if (v.size() <= 4) {
                for (size_t k = 0; k < v.size(); ++k) s[p + 8 + k] = v[k];
            } else {
                put32(s, p + 8, static_cast<unsigned>(data_at - base));
                // An odd length gets one byte of padding, so that the next value starts at an even
                // offset again. The count written above stays unpadded.
                s.resize(data_at + v.size() + (v.size() & 1));
                std::memcpy(s.data() + data_at, v.data(), v.size());
                data_at = s.size();
            }
        } else {
            put32(s, p + 4, 1);
            // A SHORT fills the first two bytes of the value field; the other two keep the zeros
            // from the resize.
            if (e.type == 3)
                put16(s, p + 8, e.number);
            else
                put32(s, p + 8, e.number);
            // The slot is an index into `s`, not an offset from `base`, so the caller can patch it
            // directly with put32.
            if (pointer_slot_for && e.tag == pointer_tag) *pointer_slot_for = p + 8;
        }
    }
    put32(s, at + 2 + n * 12, 0);  // no next IFD
    return data_at;
}

// The same directory keeps the later rename within one file system. The extension is kept because
// the tools choose the format by it, and the process id with the counter keeps parallel tests and
// repeated calls apart, as in "fixture-tmp-4711-0.jpg".
std::string temp_sibling(const std::filesystem::path& path) {
    static std::atomic<int> counter{0};
    std::string ext = path.extension().string();
    return (path.parent_path() / ("fixture-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ext))
        .string();
}

// Takes over the temporary file: it either becomes `path`, or is removed before the throw.
void place(const std::string& tmp, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot move fixture to " + path.string());
    }
}

// Changes ASCII letters only, whatever the locale, so ".WEBM" selects the same branch as ".webm".
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string make_exif_block(const ExifSpec& spec) {
    std::string s = "Exif";
    s += '\0';
    s += '\0';
    // TIFF offsets count from here, 6 bytes into the block, not from the start of the string.
    const size_t base = s.size();
    s += "II";
    s.resize(base + 8);
    put16(s, base + 2, 42);
    // The first directory follows the 8-byte header directly.
    put32(s, base + 4, 8);

    // write_ifd does not sort, so entries are pushed in ascending tag order: 274, 306, then 0x8769
    // (34665). A new tag has to be put in at its place.
    std::vector<Entry> ifd0;
    if (spec.orientation) ifd0.push_back({274, 3, "", static_cast<unsigned>(spec.orientation)});
    if (!spec.date_time.empty()) ifd0.push_back({306, 2, spec.date_time});
    std::vector<Entry> exif;
    if (!spec.date_time_original.empty()) exif.push_back({36867, 2, spec.date_time_original});
    if (!spec.date_time_digitized.empty()) exif.push_back({36868, 2, spec.date_time_digitized});
    // The pointer to the sub-directory is 0 for now: where that directory starts is known only
    // once IFD0 and its texts are written.
    if (!exif.empty()) ifd0.push_back({0x8769, 4, "", 0});

    size_t slot = 0;
    // With no values at all this still writes a directory of zero entries, which is what
    // `empty_block` asks for: a block of 20 bytes.
    size_t end = write_ifd(s, base, base + 8, ifd0, &slot, 0x8769);
    if (!exif.empty()) {
        // With DateTime and one Exif date, IFD0 ends at base + 38 + 20, so the sub-directory
        // starts at offset 58, and that number goes into the slot.
        size_t at = end + (end & 1);
        put32(s, slot, static_cast<unsigned>(at - base));
        write_ifd(s, base, at, exif);
    }
    return s;
}

void make_image(const std::filesystem::path& path, const ExifSpec& exif, int width, int height) {
    ensure_image_library();
    using vips::VImage;
    // A two-band image whose pixels hold their own x and y. Red grows to the right, green
    // downwards and blue along both, so a turned or mirrored picture can be told from the
    // original.
    VImage xy = VImage::xyz(width, height);
    // x ends at width - 1, so the value stays below 255: at width 64 the last column gets 63 * 255
    // / 64, about 251.
    VImage r = xy[0] * (255.0 / width);
    VImage g = xy[1] * (255.0 / height);
    VImage b = (xy[0] + xy[1]) * (127.0 / (width + height));
    // The arithmetic yields floating-point bands, so they are cast back to 8 bits and marked as
    // sRGB for the savers.
    VImage img = r.bandjoin(g).bandjoin(b).cast(VIPS_FORMAT_UCHAR).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    bool want_exif = exif.empty_block || exif.orientation || !exif.date_time.empty() ||
                     !exif.date_time_original.empty() || !exif.date_time_digitized.empty();
    if (want_exif) {
        std::string block = make_exif_block(exif);
        // libvips keeps a copy of its own, so `block` may end with this scope.
        vips_image_set_blob_copy(img.get_image(), VIPS_META_EXIF_NAME, block.data(), block.size());
    }
    void* buf = nullptr;
    size_t len = 0;
    std::string ext = lower(path.extension().string());
    if (ext.empty()) ext = ".jpg";
    try {
        img.write_to_buffer(ext.c_str(), &buf, &len);
    } catch (const vips::VError& e) {
        throw std::runtime_error(std::string("libvips cannot write ") + ext + ": " + e.what());
    }
    std::string tmp = temp_sibling(path);
    {
        // The inner scope closes the stream, and so writes out its buffer, before place renames
        // the file.
        std::ofstream f(tmp, std::ios::binary);
        f.write(static_cast<const char*>(buf), static_cast<std::streamsize>(len));
        // The buffer was allocated by libvips through GLib and is ours to free; doing it before
        // the check keeps the throw from leaking it.
        g_free(buf);
        if (!f) throw std::runtime_error("cannot write " + tmp);
    }
    place(tmp, path);
}

// The format still follows the extension, so a ".png" path gives a PNG. An empty date leaves the
// three texts empty, and make_image then attaches no block.
void make_jpeg(const std::filesystem::path& path, const std::string& date, int width, int height) {
    ExifSpec spec;
    spec.date_time = spec.date_time_original = spec.date_time_digitized = date;
    make_image(path, spec, width, height);
}

// The order of arguments matters: FFmpeg applies options to the next file named, so the inputs
// come first, then codecs and metadata, then the output.
void make_video(const std::filesystem::path& path, const VideoSpec& spec) {
    std::string ext = lower(path.extension().string());
    std::string seconds = std::to_string(spec.seconds);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                                     "testsrc=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                                         ":rate=" + std::to_string(spec.rate),
                                     "-t", seconds};
    if (spec.with_audio) {
        for (const char* a : {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t"}) args.push_back(a);
        // With sound, the first "-t" stands before the second "-i" and limits the tone; this one
        // limits the output. Without sound the first already applies to the output.
        args.push_back(seconds);
    }
    if (ext == ".webm") {
        for (const char* a : {"-c:v", "libvpx", "-deadline", "realtime", "-b:v", "100k"}) args.push_back(a);
        if (spec.with_audio) for (const char* a : {"-c:a", "libopus"}) args.push_back(a);
    } else if (ext == ".avi") {
        for (const char* a : {"-c:v", "mpeg4"}) args.push_back(a);
        if (spec.with_audio) for (const char* a : {"-c:a", "mp3"}) args.push_back(a);
    } else {
        // The test source delivers RGB; yuv420p gives the widely playable 4:2:0 form, which needs
        // an even width and height.
        for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}) args.push_back(a);
        if (spec.with_audio) for (const char* a : {"-c:a", "aac"}) args.push_back(a);
    }
    if (!spec.creation_time.empty()) {
        args.push_back("-metadata");
        args.push_back("creation_time=" + spec.creation_time);
    }
    // Coming after the defaults, an extra option that repeats one of them takes effect instead.
    args.insert(args.end(), spec.extra_args.begin(), spec.extra_args.end());
    std::string tmp = temp_sibling(path);
    args.push_back("-n");
    // The "file:" prefix keeps a colon in the path from being read as a protocol.
    args.push_back("file:" + tmp);
    auto r = platform::run_process(FFMPEG_PATH(), args);
    if (!r.ok()) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("ffmpeg cannot make " + path.string() + ": " + r.error + r.err);
    }
    place(tmp, path);
}

void make_frames(const std::filesystem::path& path, int frames) {
    const std::string ext = lower(path.extension().string());
    const bool direct = ext == ".webp" || ext == ".png";
    // Only the directory and extension of the argument are used, so for a TIFF or HEIF the
    // intermediate file gets a ".webp" name and "frames.webp" itself is not created.
    const std::string tmp = temp_sibling(direct ? path : path.parent_path() / "frames.webp");
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=4", "-frames:v", std::to_string(frames)};
    if (ext == ".png") {
        // The muxer is named because ".png" alone would make FFmpeg write single images.
        for (const char* a : {"-c:v", "apng", "-plays", "0", "-f", "apng"}) args.push_back(a);
    } else {
        for (const char* a : {"-c:v", "libwebp", "-loop", "0", "-f", "webp"}) args.push_back(a);
    }
    args.push_back("-n");
    args.push_back("file:" + tmp);
    auto r = platform::run_process(FFMPEG_PATH(), args);
    if (!r.ok()) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("ffmpeg cannot make " + path.string() + ": " + r.error + r.err);
    }
    if (direct) return place(tmp, path);
    ensure_image_library();
    try {
        const std::string out = temp_sibling(path);
        // n = -1 loads all frames, where the default is the first alone. libvips stacks them into
        // one tall image, 64 x 144 for three frames, and remembers the page height, by which the
        // saver splits it again.
        vips::VImage::new_from_file(tmp.c_str(), vips::VImage::option()->set("n", -1)).write_to_file(out.c_str());
        std::filesystem::remove(tmp);
        place(out, path);
    } catch (const vips::VError& e) {
        std::filesystem::remove(tmp);
        throw std::runtime_error("libvips cannot make " + path.string() + ": " + e.what());
    }
}

void make_animated_png(const std::filesystem::path& path, int width, int height, int frames,
                       const std::string& colour) {
    std::string tmp = temp_sibling(path);
    auto r = platform::run_process(
        FFMPEG_PATH(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                        "color=c=" + colour + ":size=" + std::to_string(width) + "x" + std::to_string(height) +
                            ":rate=10",
                        "-frames:v", std::to_string(frames), "-plays", "0", "-f", "apng", "-n", "file:" + tmp});
    if (!r.ok()) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("ffmpeg cannot make " + path.string() + ": " + r.error + r.err);
    }
    place(tmp, path);
}

void exiftool_write(const std::filesystem::path& path, const std::vector<std::string>& args) {
    std::vector<std::string> a = args;
    // Without this ExifTool leaves a backup named with "_original" beside the file, which a test
    // listing the directory would find.
    a.push_back("-overwrite_original");
    a.push_back(path.string());
    auto r = platform::run_process(EXIFTOOL_PATH(), a);
    if (!r.ok()) throw std::runtime_error("exiftool cannot write " + path.string() + ": " + r.error + r.err);
}

std::string exiftool_read(const std::filesystem::path& path, const std::string& tag) {
    // Both "DateTimeOriginal" and "-DateTimeOriginal" are accepted.
    std::string t = tag.empty() || tag[0] == '-' ? tag : "-" + tag;
    auto r = platform::run_process(EXIFTOOL_PATH(), {"-s3", t, path.string()});
    std::string out = platform::decode_text(r.out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<std::string> exiftool_read_tags(const std::filesystem::path& path, const std::vector<std::string>& tags) {
    // "-f" prints "-" for a missing tag, so each tag keeps its line and values match `tags` by
    // index.
    std::vector<std::string> args = {"-s3", "-f"};
    for (const auto& t : tags) args.push_back(t.empty() || t[0] == '-' ? t : "-" + t);
    args.push_back(path.string());
    auto r = platform::run_process(EXIFTOOL_PATH(), args);
    std::vector<std::string> values;
    std::string out = platform::decode_text(r.out);
    size_t start = 0;
    // "2021\n-\n" gives two values: the closing newline moves `start` to the end of the text and
    // adds no empty third one.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        values.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return values;
}

std::string exiftool_dump(const std::filesystem::path& path) {
    // "-a" also lists tags that occur more than once, and "-G1" tells by their group where they
    // stand.
    auto r = platform::run_process(EXIFTOOL_PATH(), {"-G1", "-s", "-a", path.string()});
    return platform::decode_text(r.out);
}

}  // namespace zelvo::test
