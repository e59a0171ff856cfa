#include "media/metadata/heif_metadata.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace zelvo {

namespace {

constexpr std::uint64_t MAX64 = std::numeric_limits<std::uint64_t>::max();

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
    void skip(std::uint64_t bytes) {
        if (!ok_ || data_.size() - at_ < bytes) ok_ = false;
        else at_ += static_cast<std::size_t>(bytes);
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
bool for_each_box(std::string_view data, std::uint64_t& steps, Each each) {
    while (!data.empty()) {
        ++steps;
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

// The items of an item information box ("iinf") that hold tags rather than pictures, in order.
std::vector<std::uint64_t> tag_items(std::string_view iinf, std::uint64_t& steps) {
    std::vector<std::uint64_t> items;
    Fields f(iinf);
    const auto version = f.take(1);
    f.take(3);
    f.take(version == 0 ? 2 : 4);  // the entry count; the boxes themselves are counted
    if (!f.ok()) return items;
    for_each_box(f.rest(), steps, [&](std::string_view type, std::string_view body) {
        if (type != "infe") return;
        Fields e(body);
        const auto v = e.take(1);
        e.take(3);
        const auto id = e.take(v == 3 ? 4 : 2);
        e.take(2);  // protection index
        // Entries before version 2 name no type: they describe files, not pictures.
        const std::string_view item_type = v >= 2 ? e.rest().substr(0, 4) : std::string_view("mime");
        if (e.ok() && (item_type == "Exif" || item_type == "mime" || item_type == "uri ")) items.push_back(id);
    });
    std::sort(items.begin(), items.end());
    return items;
}

// A count of bytes that remembers having passed what 64 bits hold.
struct Bytes {
    std::uint64_t value = 0;
    bool past_64_bits = false;

    void add(std::uint64_t n) {
        if (n > MAX64 - value) past_64_bits = true;
        else value += n;
    }
    void add(std::uint64_t n, std::uint64_t times) {
        if (n != 0 && times > MAX64 / n) past_64_bits = true;
        else add(n * times);
    }
    bool over(std::uint64_t limit) const { return past_64_bits || value > limit; }
};

// The bytes the item location box ("iloc") gives the `items`, an extent of length 0 counted as
// the rest of a file of `file_size` bytes; none when the box cannot be read.
std::optional<Bytes> bytes_of(std::string_view iloc, const std::vector<std::uint64_t>& items,
                              std::uint64_t file_size, std::uint64_t& steps) {
    Fields f(iloc);
    const auto version = f.take(1);
    f.take(3);
    const auto sizes = f.take(2);
    const unsigned offset_size = (sizes >> 12) & 15, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
    const unsigned index_size = version >= 1 ? sizes & 15 : 0;
    const std::uint64_t extent_size = index_size + offset_size + length_size;
    const auto count = f.take(version < 2 ? 2 : 4);
    Bytes total;
    // Each entry takes at least six bytes, so the count cannot make this loop outrun the box.
    for (std::uint64_t i = 0; i < count && f.ok(); ++i) {
        ++steps;
        const auto id = f.take(version < 2 ? 2 : 4);
        if (version >= 1) f.take(2);  // construction method
        f.take(2);                    // data reference index
        f.take(base_size);
        const auto extents = f.take(2);
        if (!std::binary_search(items.begin(), items.end(), id)) {
            f.skip(extents * extent_size);
        } else if (extent_size == 0) {
            // Extents held in no bytes at all: each one's length is 0, the rest of the file.
            total.add(file_size, extents);
        } else {
            for (std::uint64_t e = 0; e < extents && f.ok(); ++e) {
                ++steps;
                f.take(index_size);
                f.take(offset_size);
                const std::uint64_t length = f.take(length_size);
                total.add(length == 0 ? file_size : length);
            }
        }
    }
    if (!f.ok()) return std::nullopt;
    return total;
}

std::string over(const Bytes& bytes) {
    return tags_past_limit(bytes.past_64_bits ? "more bytes than 64 bits hold" : tags_megabytes(bytes.value));
}

// The file, read in pieces large enough that a walk over many small boxes costs few reads.
class Pieces {
public:
    static constexpr std::size_t PIECE = 64 << 10;

    Pieces(const std::string& path, HeifCheckWork& work) : in_(path, std::ios::binary), work_(work) {}

    // The file's size; none when it cannot be read.
    std::optional<std::uint64_t> size() {
        if (!in_ || !in_.seekg(0, std::ios::end)) return std::nullopt;
        const auto end = in_.tellg();
        if (end < 0) return std::nullopt;
        return size_ = static_cast<std::uint64_t>(end);
    }

    // The `n` bytes at `pos` (n well under a piece), read with the piece they start; none when the
    // file ends before them.
    std::optional<std::string_view> at(std::uint64_t pos, std::size_t n) {
        const bool held = pos >= start_ && pos - start_ <= piece_.size();
        if (!held || piece_.size() - (pos - start_) < n) {
            // What the last piece holds of them is kept, not read again.
            piece_.erase(0, held ? static_cast<std::size_t>(pos - start_) : piece_.size());
            start_ = pos;
            const std::uint64_t from = pos + piece_.size();
            const std::size_t kept = piece_.size();
            const std::uint64_t left = size_ - std::min(from, size_);
            piece_.resize(kept + static_cast<std::size_t>(std::min<std::uint64_t>(PIECE - kept, left)));
            if (piece_.size() < n || !read(from, piece_.data() + kept, piece_.size() - kept)) {
                piece_.clear();
                return std::nullopt;
            }
        }
        return std::string_view(piece_).substr(static_cast<std::size_t>(pos - start_), n);
    }

    // The `n` bytes at `pos`, the part of them the last piece holds taken from it.
    bool whole(std::uint64_t pos, char* into, std::size_t n) {
        if (pos >= start_ && pos - start_ < piece_.size()) {
            const std::size_t held = std::min(n, piece_.size() - static_cast<std::size_t>(pos - start_));
            std::memcpy(into, piece_.data() + (pos - start_), held);
            pos += held, into += held, n -= held;
        }
        return n == 0 || read(pos, into, n);
    }

private:
    bool read(std::uint64_t pos, char* into, std::size_t n) {
        ++work_.reads;
        if (!in_.seekg(static_cast<std::streamoff>(pos)) || !in_.read(into, static_cast<std::streamsize>(n)))
            return false;
        work_.bytes_read += n;
        return true;
    }

    std::ifstream in_;
    HeifCheckWork& work_;
    std::uint64_t size_ = 0;
    std::string piece_;
    std::uint64_t start_ = 0;
};

std::optional<std::string> check(const std::string& path, HeifCheckWork& work) {
    Pieces file(path, work);
    const auto file_size = file.size();
    if (!file_size) return std::nullopt;
    work.file_size = *file_size;

    // The top-level boxes, their headers only, up to the one that lists the items ("meta").
    std::string meta;
    for (std::uint64_t pos = 0; *file_size - pos >= 8;) {
        ++work.steps;
        const auto head = file.at(pos, static_cast<std::size_t>(std::min<std::uint64_t>(16, *file_size - pos)));
        if (!head) return std::nullopt;
        Fields f(*head);
        std::uint64_t size = f.take(4);
        const std::string_view type = head->substr(4, 4);
        f.take(4);
        std::uint64_t header = 8;
        if (size == 1) {
            size = f.take(8);
            header = 16;
        } else if (size == 0) {
            size = *file_size - pos;
        }
        // A 64-bit size of 0 is no box, and would never move the walk on.
        if (!f.ok() || size < header || size > *file_size - pos) return std::nullopt;
        if (type == "meta") {
            if (size - header > HEIF_METADATA_LIMIT) return over({size - header});
            meta.resize(static_cast<std::size_t>(size - header));
            if (!file.whole(pos + header, meta.data(), meta.size())) return std::nullopt;
            break;
        }
        pos += size;
    }
    if (meta.size() < 4) return std::nullopt;

    std::vector<std::uint64_t> items;
    std::string_view iloc;
    bool has_iloc = false;
    for_each_box(std::string_view(meta).substr(4), work.steps, [&](std::string_view type, std::string_view body) {
        if (type == "iinf") items = tag_items(body, work.steps);
        if (type == "iloc") iloc = body, has_iloc = true;
    });
    if (!has_iloc || items.empty()) return std::nullopt;
    const auto bytes = bytes_of(iloc, items, *file_size, work.steps);
    if (bytes && bytes->over(HEIF_METADATA_LIMIT)) return over(*bytes);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> heif_metadata_over_limit(const std::string& path) {
    HeifCheckWork work;
    auto why = check(path, work);
    if (const HeifCheckObserver observer = heif_check_observer.load(std::memory_order_relaxed)) observer(path, work);
    return why;
}

std::string tags_megabytes(std::uint64_t bytes) {
    return std::to_string((bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0)) + " MB";
}

std::string tags_past_limit(const std::string& amount) {
    return "its tags take " + amount + ", more than any phone writes into a photo (" +
           tags_megabytes(HEIF_METADATA_LIMIT) + " at most are read)";
}

}  // namespace zelvo
