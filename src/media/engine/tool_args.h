// How a file path is put on an FFmpeg or ffprobe command line.
#pragma once

#include <string>

namespace zelvo {

// FFmpeg reads an argument that starts with "-" as an option and one that starts with a word
// and a colon as a protocol ("concat:", "http:"); a relative path therefore gets "./" in front.
// Absolute paths are returned unchanged.
std::string tool_path_arg(const std::string& path);

}  // namespace zelvo
