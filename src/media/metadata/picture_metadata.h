// How much metadata a picture carries, told from its file's structure before the image library
// opens it: the loaders read every text chunk, tag and metadata segment whole into memory, and
// ExifTool copies them all into an output, so a photo whose tags were built to fill memory is
// told apart first.
#pragma once

#include <optional>
#include <string>

namespace zelvo {

// Why the picture at `path` is neither to be opened by the image library nor to have its tags
// read or copied by ExifTool: its text chunks, tags or metadata segments (compressed ones as they
// inflate) take more than HEIF_METADATA_LIMIT. The format is told by the bytes: JPEG, PNG, TIFF
// (BigTIFF too), WebP, BMP and HEIF (heif_metadata_over_limit). None for a picture within the
// bound, and for bytes of no format measured here or whose structure cannot be read (the image
// library then says what is wrong with it).
std::optional<std::string> picture_metadata_over_limit(const std::string& path);

}  // namespace zelvo
