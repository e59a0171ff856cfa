// Reading single tags out of a raw EXIF block as a JPEG, PNG or WebP file carries it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// The text forms of `tag` wherever the main image directory (IFD0) or its Exif sub-directory holds
// it, IFD0 first. Texts, bytes and undefined values give their bytes up to the first NUL; a single
// whole number gives its decimal digits; other kinds are left out. The block may begin with the
// "Exif\0\0" marker. A broken block gives what could be read before the break.
std::vector<std::string> exif_tag_texts(std::string_view block, unsigned tag);

// Bytes of one value of a TIFF field type; 0 for a type TIFF does not define.
std::size_t exif_type_size(unsigned type);

}  // namespace zelvo
