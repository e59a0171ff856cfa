// The extension of the file a path names: from the last dot of its last component, lower-cased.
#pragma once

#include <string>
#include <string_view>

#include "base/constants.h"
#include "base/helpers.h"

namespace zelvo {

inline std::string path_extension(std::string_view path) {
#ifdef _WIN32
    size_t sep = path.find_last_of("\\/");
#else
    size_t sep = path.rfind('/');
#endif
    return file_extension(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

}  // namespace zelvo
