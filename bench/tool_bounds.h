// Peak memory of the tools and of the program on four files built from bytes that make FFmpeg
// and ffprobe work far beyond their size: an MP4 of two tracks of 40 million samples (ffprobe's
// index), a HEIF photo of 64 x 48 that carries a 16000 x 16000 movie frame (FFmpeg's one-frame
// decode), a movie of 2000 samples that all point at one 16000 x 16000 frame (the conversion),
// and one of 4 million samples of noise (FFmpeg's error output, read by the program).
#pragma once

#include <string>

namespace zelvo::bench {

// Child mode: the task on `input` into `out` at the video size `vid_s`; prints seconds, the
// result, its own peak memory and the largest peak of the tools it ran.
int run_tool_bounds_child(const std::string& input, const std::string& out, const std::string& vid_s);

// Makes the files under `root`, runs a child for each and prints "tool_memory_ceiling_peak_mb=",
// the largest peak of a tool or of the program over the four.
void measure_tool_bounds(const std::string& root);

}  // namespace zelvo::bench
