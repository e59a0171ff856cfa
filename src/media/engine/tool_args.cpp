/*
 * Turns a relative "-a.mp4" into "./-a.mp4" for tool command lines.
 */
#include "media/engine/tool_args.h"

#include <filesystem>

namespace zelvo {

std::string tool_path_arg(const std::string& path) {
    // Prefixing an empty path would name the current folder.
    if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
    return "./" + path;
}

}  // namespace zelvo
