#include "media/engine/image_library.h"

#include <vips/vips8>

#include <mutex>
#include <stdexcept>

namespace zelvo {

void ensure_image_library() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("zelvorant") != 0) throw std::runtime_error("the image library cannot start");
        vips_cache_set_max(0);
        vips_concurrency_set(1);
    });
}

std::string image_error_text(const std::exception& e) {
    std::string raw = e.what();
    std::string out;
    size_t start = 0;
    while (start <= raw.size()) {
        size_t nl = raw.find('\n', start);
        std::string line = raw.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        size_t b = line.find_first_not_of(" \t\r");
        if (b != std::string::npos) {
            line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
            if (!out.empty()) out += " ";
            out += line;
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out.empty() ? "unknown image library error" : out;
}

}  // namespace zelvo
