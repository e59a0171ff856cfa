// Fixtures for the media engine's tests: stand-in programs, detailed photos with every kind of
// metadata, and snapshots of folder trees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelvo::test {

// Writes an executable shell script (the body follows "#!/bin/sh").
void write_script(const std::filesystem::path& path, const std::string& body);

// A photo-like picture: a fractal colour surface (detail at every scale, as in natural scenes),
// thin anti-aliased lines and a little sensor noise: the detail a resize filter shows its
// quality on.
struct PhotoSpec {
    int width = 640;
    int height = 480;
    int orientation = 0;          // EXIF orientation; 0 leaves it out
    std::string date;             // DateTimeOriginal etc.; empty leaves them out
    bool icc = false;             // embed the Display P3 profile
    std::string xmp;              // XMP packet to embed; empty for none
    int quality = 92;
    // Gaussian blur (pixels) standing for lens and demosaicing: 0.8 puts the contrast at half
    // its value near 0.23 cycles per pixel, about what a phone camera delivers.
    double softness = 0.8;
};
void make_photo(const std::filesystem::path& path, const PhotoSpec& spec);

// A HEIC photo written by libheif through libvips.
void make_heic(const std::filesystem::path& path, int width, int height);

// An uncompressed 24-bit BMP of the given size, as FFmpeg's bmp encoder writes one.
std::string bmp_bytes(int width, int height);

// An XMP packet holding a title and, when given, a TIFF orientation (as an attribute or element).
std::string xmp_packet(int orientation, bool as_element = false);

// Every entry below `dir` (relative path -> content for files, "<dir>" for folders, "-> target"
// for links), so a test can compare a tree before and after.
std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& dir);

// The relative paths of the files below `dir`.
std::vector<std::string> files_in(const std::filesystem::path& dir);

// Peak signal-to-noise ratio in dB between two images of the same size.
double psnr(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zelvo::test
