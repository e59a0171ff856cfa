// Start-up and error texts of the image library (libvips) as the engine uses it.
#pragma once

#include <string>

namespace vips {
class VError;
}

namespace zelvo {

// Starts libvips once per process: no operation cache (a file changed between two runs must be
// read again), and the number of threads each image pipeline uses.
void ensure_image_library();

// Threads per image pipeline; the run's workers already convert photos side by side.
void set_image_threads(int threads);

// libvips' message as one line: its lines joined, blanks trimmed.
std::string image_error_text(const std::exception& e);

}  // namespace zelvo
