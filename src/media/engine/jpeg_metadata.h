// Byte-level edits of a finished JPEG's metadata: the EXIF segment the image library writes is
// replaced by the photo's own EXIF block, and the orientation entry is taken out of an EXIF
// block or an XMP packet once the pixels have been turned upright.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The EXIF block `exif` as a JPEG holds it: starting with "Exif\0\0", which a bare TIFF structure
// gets in front.
std::string exif_with_header(std::string_view exif);

// The EXIF block `exif` (starting with "Exif\0\0", or a bare TIFF structure, which gets that
// prefix) without the Orientation entry of its main directory. The block is returned unchanged
// when it has no such entry, and none when it cannot be read.
std::optional<std::string> exif_without_orientation(std::string_view exif);

// Whether the main directory of the EXIF block holds an Orientation entry; none when the block
// cannot be read.
std::optional<bool> exif_has_orientation(std::string_view exif);

// Whether the EXIF block links a second directory (IFD1, the embedded thumbnail); none when the
// block cannot be read.
std::optional<bool> exif_has_thumbnail(std::string_view exif);

// The EXIF block without its embedded thumbnail: the link to IFD1 is removed, and when IFD1 and
// the thumbnail are the last things in the block (as cameras and ExifTool lay them out) their
// bytes are cut off too. Unchanged when there is no thumbnail; none when the block cannot be read.
std::optional<std::string> exif_without_thumbnail(std::string_view exif);

// The EXIF block of a JPEG (starting with "Exif\0\0"); none when it has none or its segments
// cannot be walked.
std::optional<std::string> exif_of_jpeg(std::string_view jpeg);

// `jpeg` with its EXIF segment replaced by `exif` (which must start with "Exif\0\0"), or removed
// when `exif` is none. A missing segment is added after the JFIF header. None when the JPEG's
// segments cannot be walked or the block does not fit into one segment.
std::optional<std::string> jpeg_with_exif(std::string_view jpeg, const std::optional<std::string>& exif);

// The XMP packet without its TIFF orientation property, in attribute or element form.
std::string xmp_without_orientation(std::string_view xmp);

}  // namespace zelvo
