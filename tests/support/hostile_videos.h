// Videos built from bytes that make FFmpeg and ffprobe work far beyond their size: sample tables
// of tens of millions of entries in a kilobyte, thousands of samples that all point at one huge
// frame, a frame hidden in a HEIF photo, and megabytes of noise that FFmpeg complains about
// sample by sample. Plain standard C++ and libvips, for the tests and the benchmark alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvo::test {

// A baseline JPEG of `width` x `height` in colour, all black: about 4 MB at 16000 x 16000.
std::string black_jpeg(int width, int height);

// A QuickTime movie of one MJPEG track of `samples` samples, 30 a second, that all point at the
// one JPEG `frame`, declared `width` x `height`.
void write_one_frame_movie(const std::filesystem::path& path, const std::string& frame, int width, int height,
                           std::uint32_t samples);

// An MP4 of `tracks` MJPEG tracks of 320 x 240, each of `samples` samples of one byte in a
// constant sample-size table: about a kilobyte, from which FFmpeg builds an index of 24 bytes a
// sample (1.9 GB for two tracks of 40 million).
void write_huge_index_mp4(const std::filesystem::path& path, int tracks, std::uint32_t samples);

// A QuickTime movie declared as 1920 x 1080 MJPEG whose `samples` samples of `sample_bytes` bytes
// each are noise: FFmpeg writes a line of complaint for each.
void write_noise_movie(const std::filesystem::path& path, std::uint32_t samples, std::uint32_t sample_bytes);

// Appends to the HEIF photo at `path` a movie box with one MJPEG track of the JPEG `frame`
// (declared `width` x `height`) and the frame itself; the photo's own image stays what libheif
// reads.
void append_movie_track(const std::filesystem::path& path, const std::string& frame, int width, int height);

}  // namespace zelvo::test
