// The marker structure of a JPEG file, walked without decoding its picture: whether every
// segment and scan is there up to the end-of-image marker, and which metadata segments it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The application segment in which outputs of earlier versions record the file they were made
// from (source_mark.h): APP15, its data beginning with this signature. It holds no tag a tool
// could read.
inline constexpr unsigned JPEG_SOURCE_MARK_MARKER = 0xEF;
inline constexpr std::string_view JPEG_SOURCE_MARK_SIGNATURE{"ZelvoSource\0", 12};

struct JpegLayout {
    // A frame header, at least one scan and the end-of-image marker, every segment within the
    // file and of the length its contents call for.
    bool complete = false;
    bool trailing_bytes = false;  // anything after the end-of-image marker
    // APP1 segments before the first scan whose data begins with "Exif", as the JPEG loader of
    // the image library takes them; `exif` is the first one's data.
    int exif_segments = 0;
    std::string_view exif;
    // Any application segment other than a JFIF header, EXIF or our source mark, a comment, or a
    // marker this walk does not know.
    bool other_metadata = false;

    // Nothing in the file but the picture and a JFIF header: no tool can find a tag in it.
    bool bare() const { return complete && !trailing_bytes && exif_segments == 0 && !other_metadata; }
};

// None when `bytes` does not begin like a JPEG (FF D8 FF). The layout's `exif` points into `bytes`.
std::optional<JpegLayout> jpeg_layout(std::string_view bytes);

// The whole file when it begins like a JPEG; none when it does not or cannot be read.
std::optional<std::string> read_jpeg_file(const std::string& path);

}  // namespace zelvo
