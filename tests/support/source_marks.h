// A copy's bytes without the record of its source that the run adds to JPEGs and ISO media
// files: what is left must be its input's bytes.
#pragma once

#include <string>

#include "media/metadata/jpeg_structure.h"

namespace zelvo::test {

inline std::string without_source_mark(std::string bytes) {
    const auto be = [&](size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return static_cast<size_t>(v);
    };
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) {
        size_t pos = 2;
        while (pos + 4 <= bytes.size() && static_cast<unsigned char>(bytes[pos]) == 0xFF) {
            const unsigned m = static_cast<unsigned char>(bytes[pos + 1]);
            if (!((m >= 0xE0 && m <= 0xEF) || m == 0xFE)) break;
            const size_t len = be(pos + 2, 2);
            if (m == JPEG_SOURCE_MARK_MARKER &&
                std::string_view(bytes).substr(pos + 4, JPEG_SOURCE_MARK_SIGNATURE.size()) == JPEG_SOURCE_MARK_SIGNATURE)
                return bytes.erase(pos, 2 + len);
            pos += 2 + len;
        }
        return bytes;
    }
    // ISO media: a "uuid" box whose own 16 bytes begin with "ZelvoSrc".
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        const size_t size = be(pos, 4);
        if (size < 8 || pos + size > bytes.size()) break;
        if (bytes.compare(pos + 4, 4, "uuid") == 0 && bytes.compare(pos + 8, 8, "ZelvoSrc") == 0)
            return bytes.erase(pos, size);
        pos += size;
    }
    return bytes;
}

}  // namespace zelvo::test
