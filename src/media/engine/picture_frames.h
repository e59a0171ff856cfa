// How many frames or pages a picture holds. A picture of several (an animated sticker, a scanned
// document of many pages, a HEIF file of several images) cannot become one JPEG without losing
// all but one of them, so it is copied as it is.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// The frames or pages of the picture at `path` of type `ext` (lower case, with its dot): an
// animated WebP or PNG, a TIFF of several pages, a HEIF file of several top-level images. 1 for
// any other picture, and for one whose header cannot be read (its conversion then says why).
// Reads the header only.
int picture_frames(const std::string& path, std::string_view ext);

// "{file} holds N frames; copied unchanged"
std::string frames_copied_line(const std::string& file, int frames);

}  // namespace zelvo
