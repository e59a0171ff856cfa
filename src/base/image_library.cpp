#include "base/image_library.h"

#include <vips/vips8>
#include <vips/vector.h>

#include <stdexcept>

#include "platform/platform.h"

namespace zelvo {

bool image_library_ready() {
    // Decided once: libvips cannot be started again after a start that failed.
    static const bool started = [] {
        if (VIPS_INIT("zelvorant") != 0) return false;
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        // The library frees a resize's run-time compiled code (Orc) as its pipeline goes, and
        // Orc 0.4.33 frees such code without a lock: two jobs ending at once corrupt the heap.
        // The plain loops it falls back to are never shared between threads.
        vips_vector_set_enabled(FALSE);
        platform::return_large_blocks_to_system();
        return true;
    }();
    return started;
}

void ensure_image_library() {
    if (!image_library_ready()) throw std::runtime_error("the image library cannot start");
}

}  // namespace zelvo
