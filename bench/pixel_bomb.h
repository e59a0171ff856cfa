// Peak memory of the per-file task on a PNG that declares 60000 x 60000 pixels (10.8 GB decoded)
// in about 10 MB, stored turned (EXIF orientation 6), at the size "as original"; and on an
// animated PNG of 600 frames of 2000 x 2000 (7.2 GB as bitmaps) in about 50 KB, named .heic.
#pragma once

#include <string>

namespace zelvo::bench {

// Child mode: the task on `input` into `out`; prints seconds, the result and the peak memory.
int run_pixel_bomb_child(const std::string& input, const std::string& out);

// Makes the file under `root`, runs the child and prints "pixel_bomb_peak_mb=".
void measure_pixel_bomb(const std::string& root);

// Makes the animation under `root` (once: FFmpeg takes minutes), runs the child and prints
// "heic_polyglot_peak_mb=".
void measure_heic_polyglot(const std::string& root);

}  // namespace zelvo::bench
