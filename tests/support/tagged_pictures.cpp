/*
 * Writes a small black picture that carries an XMP packet of an exact size. For most formats
 * libvips embeds the packet while saving; for ".png" and ".tif" the picture is saved without it,
 * and the file is then read back, extended with the packet and rewritten. The big-endian helper
 * serves PNG chunks, the little-endian ones TIFF directories.
 */
#include "support/tagged_pictures.h"

#include <vips/vips8>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/image_library.h"

namespace zelvo::test {

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
// Reads from the highest byte down, so 2C 01 gives 1 * 256 + 44 = 300. `n` is at most 4, and the
// bytes must lie within `s`.
std::uint32_t le(const std::string& s, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The explicit flush brings out errors of the buffered rest, which the destructor would
    // swallow.
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// libvips compresses the XMP of a PNG: the packet goes into an international text chunk of its
// own, uncompressed, put in before the end.
void add_uncompressed_xmp(const std::filesystem::path& path, const std::string& packet) {
    std::string bytes = read_all(path);
    // The 26 bytes are the type (4), the keyword (17) and five zeros: the keyword's end, the
    // compression flag and method, and the ends of an empty language tag and an empty translated
    // keyword. The length is given because a plain literal would stop at the first zero.
    const std::string body = std::string("iTXtXML:com.adobe.xmp\0\0\0\0\0", 26) + packet;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    // A PNG chunk's length leaves out the 4-byte type that `body` starts with.
    const std::string chunk = be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(crc);
    // The last 12 bytes are the IEND chunk: length, type and CRC, with no data. It must stay last.
    bytes.insert(bytes.size() - 12, chunk);
    write_all(path, bytes);
}

// libvips leaves out an XMP packet of this size from a TIFF: the packet goes at the end of the
// file, and a copy of the first directory that also holds the XMP tag after it.
void add_xmp_tag(const std::filesystem::path& path, const std::string& packet) {
    std::string bytes = read_all(path);
    // The reads and writes below assume little-endian order and classic 4-byte offsets.
    if (bytes.compare(0, 4, std::string("II*\0", 4)) != 0) throw std::runtime_error("not a little-endian TIFF");
    const std::uint32_t first = le(bytes, 4, 4), count = le(bytes, first, 2);
    // TIFF wants directories and values at even offsets, so both the packet and the directory are
    // padded to one.
    if (bytes.size() % 2) bytes += '\0';
    const auto packet_at = static_cast<std::uint32_t>(bytes.size());
    bytes += packet;
    if (bytes.size() % 2) bytes += '\0';
    const auto directory_at = static_cast<std::uint32_t>(bytes.size());
    // Tag 700 with type BYTE. The packet is longer than 4 bytes, so the entry holds its offset.
    const std::string xmp_entry = le16(700) + le16(1) + le32(static_cast<std::uint32_t>(packet.size())) + le32(packet_at);
    std::string directory = le16(static_cast<std::uint16_t>(count + 1));
    bool added = false;
    // Entries are copied unchanged: their offsets count from the start of the file, where nothing
    // moves. Tags must ascend, so the new one goes before the first above 700, or last if there is
    // none.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string entry = bytes.substr(first + 2 + 12 * i, 12);
        if (!added && le(entry, 0, 2) > 700) directory += xmp_entry, added = true;
        directory += entry;
    }
    if (!added) directory += xmp_entry;
    directory += bytes.substr(first + 2 + 12 * count, 4);  // the next directory
    bytes += directory;
    // The header now points to the new directory; the old one stays in the file unreferenced.
    bytes.replace(4, 4, le32(directory_at));
    write_all(path, bytes);
}

}  // namespace

void write_picture_with_xmp(const std::filesystem::path& path, std::size_t xmp_bytes) {
    ensure_image_library();
    const std::string head =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description>";
    const std::string tail = "</dc:description></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // Exactly head plus tail is allowed and gives an empty description.
    if (xmp_bytes < head.size() + tail.size()) throw std::runtime_error("an XMP packet takes more bytes");
    std::string packet = head;
    // Filling up to the size less the tail makes the packet exactly `xmp_bytes` long once the tail
    // is added.
    packet.resize(xmp_bytes - tail.size(), 'x');
    packet += tail;
    vips::VImage img = vips::VImage::black(64, 64, vips::VImage::option()->set("bands", 3))
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const std::string ext = path.extension().string();
    // The comparison is exact: ".PNG" or ".tiff" leaves the packet to libvips.
    const bool own = ext == ".png" || ext == ".tif";
    if (!own) vips_image_set_blob_copy(img.get_image(), VIPS_META_XMP_NAME, packet.data(), packet.size());
    try {
        img.write_to_file(path.string().c_str());
    } catch (const vips::VError& e) {
        throw std::runtime_error("libvips cannot write " + path.string() + ": " + e.what());
    }
    // These steps edit the finished file, so they must follow the save.
    if (ext == ".png") add_uncompressed_xmp(path, packet);
    if (ext == ".tif") add_xmp_tag(path, packet);
}

}  // namespace zelvo::test
