/*
 * Starts libvips behind a once-flag, so that threads arriving together wait until the start and
 * its settings are done.
 */
#include "media/engine/image_library.h"

#include <vips/vips8>

#include <mutex>
#include <stdexcept>

#include "platform/platform.h"

namespace zelvo {

void ensure_image_library() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Throwing leaves the flag unset, so the next call tries again.
        if (VIPS_INIT("zelvorant") != 0) throw std::runtime_error("the image library cannot start");
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        platform::return_large_blocks_to_system();
    });
}

}  // namespace zelvo
