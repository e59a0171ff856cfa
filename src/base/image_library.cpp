#include "base/image_library.h"

#include <vips/vips8>

#include <stdexcept>

#include "platform/platform.h"

namespace zelvo {

bool image_library_ready() {
    // Decided once: libvips cannot be started again after a start that failed.
    static const bool started = [] {
        if (VIPS_INIT("zelvorant") != 0) return false;
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        platform::return_large_blocks_to_system();
        return true;
    }();
    return started;
}

void ensure_image_library() {
    if (!image_library_ready()) throw std::runtime_error("the image library cannot start");
}

}  // namespace zelvo
