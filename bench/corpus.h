// The benchmark's corpus: photos as a phone writes them (12 MP JPEG with EXIF, an ICC profile
// and XMP) and a few short video clips. Made once and kept until its recipe changes.
#pragma once

#include <string>
#include <vector>

namespace zelvo::bench {

struct Corpus {
    std::string photo_dir;
    std::vector<std::string> photos;  // file names in photo_dir
    std::string video_dir;
    std::vector<std::string> videos;
};

// Builds (or finds) the corpus under `root`. Throws std::runtime_error when a tool fails.
Corpus make_corpus(const std::string& root, int photos, int width, int height, int videos);

// A phone gallery in one folder, as the run meets it: JPEG photos with and without EXIF dates,
// HEIC photos, short videos (most small enough to be copied, one re-encoded) and a few files
// that are no media. Returns the folder; `files` gets the names.
std::string make_gallery(const std::string& root, std::vector<std::string>& files);

struct RunGalleryCounts {
    int dated_jpeg = 0, undated_jpeg = 0, heic = 0, videos = 0, other = 0;
    int total() const { return dated_jpeg + undated_jpeg + heic + videos + other; }
};

// A phone's storage as a whole run meets it, in folders: DCIM/Camera with 12 MP JPEGs from the
// corpus (EXIF dates) and short clips, DCIM/100APPLE with 12 MP HEIC photos (4032 x 3024, half
// of them with EXIF dates), Pictures/Screenshots with JPEGs without any metadata, and Download
// with files that are no media. Returns the storage's folder.
std::string make_run_gallery(const Corpus& c, const std::string& root, RunGalleryCounts& counts);

}  // namespace zelvo::bench
