#include "media/metadata/heif_metadata.h"

#include <fstream>
#include <limits>
#include <set>
#include <string_view>

namespace zelvo {

namespace {

// Big-endian numbers of 0 to 8 bytes, read in turn; once one runs past the end, every later read
// gives 0 and ok() false.
class Fields {
public:
    explicit Fields(std::string_view data) : data_(data) {}

    std::uint64_t take(unsigned bytes) {
        if (!ok_ || bytes > 8 || data_.size() - at_ < bytes) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data_[at_++]);
        return v;
    }
    std::string_view rest() const { return data_.substr(at_); }
    bool ok() const { return ok_; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Calls `each(type, body)` for every box in `data`, in order; false when one runs past the end.
template <class Each>
bool for_each_box(std::string_view data, Each each) {
    while (!data.empty()) {
        if (data.size() < 8) return false;
        Fields f(data);
        std::uint64_t size = f.take(4);
        const std::string_view type = data.substr(4, 4);
        f.take(4);
        std::uint64_t header = 8;
        if (size == 1) {
            size = f.take(8);
            header = 16;
        } else if (size == 0) {
            size = data.size();
        }
        if (!f.ok() || size < header || size > data.size()) return false;
        each(type, data.substr(header, size - header));
        data.remove_prefix(size);
    }
    return true;
}

// The items of an item information box ("iinf") that hold tags rather than pictures.
std::set<std::uint64_t> tag_items(std::string_view iinf) {
    std::set<std::uint64_t> items;
    Fields f(iinf);
    const auto version = f.take(1);
    f.take(3);
    f.take(version == 0 ? 2 : 4);  // the entry count; the boxes themselves are counted
    if (!f.ok()) return items;
    for_each_box(f.rest(), [&](std::string_view type, std::string_view body) {
        if (type != "infe") return;
        Fields e(body);
        const auto v = e.take(1);
        e.take(3);
        const auto id = e.take(v == 3 ? 4 : 2);
        e.take(2);  // protection index
        // Entries before version 2 name no type: they describe files, not pictures.
        const std::string_view item_type = v >= 2 ? e.rest().substr(0, 4) : std::string_view("mime");
        if (e.ok() && (item_type == "Exif" || item_type == "mime" || item_type == "uri ")) items.insert(id);
    });
    return items;
}

// The bytes the item location box ("iloc") gives the `items`, an extent of length 0 counted as
// the rest of a file of `file_size` bytes; none when the box cannot be read.
std::optional<std::uint64_t> bytes_of(std::string_view iloc, const std::set<std::uint64_t>& items,
                                      std::uint64_t file_size) {
    Fields f(iloc);
    const auto version = f.take(1);
    f.take(3);
    const auto sizes = f.take(2);
    const unsigned offset_size = (sizes >> 12) & 15, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
    const unsigned index_size = version >= 1 ? sizes & 15 : 0;
    const auto count = f.take(version < 2 ? 2 : 4);
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count && f.ok(); ++i) {
        const auto id = f.take(version < 2 ? 2 : 4);
        if (version >= 1) f.take(2);  // construction method
        f.take(2);                    // data reference index
        f.take(base_size);
        const auto extents = f.take(2);
        for (std::uint64_t e = 0; e < extents && f.ok(); ++e) {
            f.take(index_size);
            f.take(offset_size);
            std::uint64_t length = f.take(length_size);
            if (!items.count(id)) continue;
            if (length == 0) length = file_size;
            total = length > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                               : total + length;
        }
    }
    if (!f.ok()) return std::nullopt;
    return total;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

std::string over(std::uint64_t bytes) {
    return "its tags take " + megabytes(bytes) + ", more than any phone writes into a photo (" +
           megabytes(HEIF_METADATA_LIMIT) + " at most are read)";
}

}  // namespace

std::optional<std::string> heif_metadata_over_limit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(0, std::ios::end)) return std::nullopt;
    const auto end = in.tellg();
    if (end < 0) return std::nullopt;
    const auto file_size = static_cast<std::uint64_t>(end);

    // The top-level boxes, their headers only, up to the one that lists the items ("meta").
    std::string meta;
    for (std::uint64_t pos = 0; file_size - pos >= 8;) {
        char head[16];
        if (!in.seekg(static_cast<std::streamoff>(pos)) || !in.read(head, 8)) return std::nullopt;
        Fields f(std::string_view(head, 8));
        std::uint64_t size = f.take(4);
        const std::string_view type(head + 4, 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (!in.read(head + 8, 8)) return std::nullopt;
            size = Fields(std::string_view(head + 8, 8)).take(8);
            header = 16;
        } else if (size == 0) {
            size = file_size - pos;
        }
        if (size < header || size > file_size - pos) return std::nullopt;
        if (type == "meta") {
            if (size - header > HEIF_METADATA_LIMIT) return over(size - header);
            meta.resize(static_cast<std::size_t>(size - header));
            if (!in.read(meta.data(), static_cast<std::streamsize>(meta.size()))) return std::nullopt;
            break;
        }
        pos += size;
    }
    if (meta.size() < 4) return std::nullopt;

    std::set<std::uint64_t> items;
    std::string_view iloc;
    bool has_iloc = false;
    for_each_box(std::string_view(meta).substr(4), [&](std::string_view type, std::string_view body) {
        if (type == "iinf") items = tag_items(body);
        if (type == "iloc") iloc = body, has_iloc = true;
    });
    if (!has_iloc || items.empty()) return std::nullopt;
    const auto bytes = bytes_of(iloc, items, file_size);
    if (bytes && *bytes > HEIF_METADATA_LIMIT) return over(*bytes);
    return std::nullopt;
}

}  // namespace zelvo
