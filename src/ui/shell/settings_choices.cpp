/*
 * Holds the settings page's fixed texts and ratios and turns one set of choices into what the page
 * shows. Menu texts are first cut to a size key, and that key then selects a row in the
 * description and factor tables for images or videos. Video formats skip the cutting and are
 * looked up by their whole text. describe_settings joins these lookups with the scan totals;
 * nothing here changes after start-up, so the same input gives the same view.
 */
#include "ui/shell/settings_choices.h"

#include <algorithm>
#include <map>

#include "base/helpers.h"

namespace zelvo::ui {

// Each value, once cut by size_key, has a row in both IMAGE_INFO and IMAGE_FACTORS. A new size
// without them would show no description and be estimated at full size.
const std::vector<std::string> IMAGE_SIZE_VALUES = {
    "skip", "as original", "480", "576", "600", "720 (Storage Saver)", "900",
    "1080 (Recommended)", "1440 (Quality)", "2160", "3000", "4000",
};
const std::vector<std::string> VIDEO_SIZE_VALUES = {
    "skip", "as original", "480", "576", "600 (Storage Saver)", "720 (Recommended)",
    "900 (Quality)", "1080", "1440", "2160",
};
const std::vector<std::string> VIDEO_FORMAT_VALUES = {".mp4", ".mov", "Mixed (+mp4)", "Mixed (+mov)"};

namespace {

using Table = std::map<std::string, std::string, std::less<>>;
using Factors = std::map<std::string, double, std::less<>>;

// Must stay above the tables that copy it: objects in one source file are initialised from top to
// bottom, so a table placed earlier would read an unbuilt string.
const std::string ORIGINAL_SIZE_USED =
    "If your selected size exceeds the original file size, the original size will be automatically used.";

const Table IMAGE_INFO = {
    {"480", "Reduce to approx. 4% of original file size (assuming original image of 3000px)"},
    {"576", "Reduce to approx. 5% of original file size (assuming original image of 3000px)"},
    {"600", "Reduce to approx. 7% of original file size (assuming original image of 3000px)"},
    {"720", "Storage saver setting \nReduce to approx. 10% of original file size (assuming original 3000px image)"},
    {"900", "Reduce to approx. 15% of original file size (assuming original image of 3000px)"},
    {"1080", "Balanced setting - Zelvorant's recommended option \nReduce to approx. 20% of original file size (assuming original image of 3000px)"},
    {"1440", "Quality setting \nReduce to approx. 30% of original file size (assuming original image of 3000px)"},
    {"2160", "Reduce to approx. 60% of original file size (assuming original image of 3000px)"},
    {"3000", ORIGINAL_SIZE_USED},
    {"4000", ORIGINAL_SIZE_USED},
    {"as original", "The original image size will be maintained."},
    {"skip", "All IMAGE files will be skipped."},
};

const Table VIDEO_INFO = {
    {"480", "Reduce to approx. 8% of original file size (assuming original 1080p/20Mbps video)"},
    {"576", "Reduce to approx. 10% of original file size (assuming original 1080p/20Mbps video)"},
    {"600", "Storage saver setting \nReduce to approx. 15% of original file size (assuming original 1080p/20Mbps video)"},
    {"720", "Balanced setting - Zelvorant's recommended option \nReduce to approx. 20% of original file size (assuming original 1080p/20Mbps video)"},
    {"900", "Quality setting \nReduce to approx. 30% of original file size (assuming original 1080p/20Mbps video)"},
    {"1080", "Reduce to approx. 50% of original file size (assuming original 1080p/20Mbps video)"},
    {"1440", "Reduce to approx. 70% of original file size (assuming original 1080p/20Mbps video)"},
    {"2160", ORIGINAL_SIZE_USED},
    {"as original", "The original video size will be maintained."},
    {"skip", "All VIDEO files will be skipped."},
};

// Keyed by the complete menu text, suffix included, because "Mixed" alone would not tell the two
// mixed choices apart.
const Table FORMAT_INFO = {
    {".mp4", "Widely used format for Android phones and iPhones - usually the default option for Android phones"},
    {".mov", "Widely used format for Android phones and iPhones - usually the default option for iPhones"},
    {"Mixed (+mp4)", "Zelvorant's recommended option - Keeps MP4 and MOV files in their original format, and converts all other video types to MP4"},
    {"Mixed (+mov)", "Keeps MP4 and MOV files in their original format, and converts all other video types to MOV"},
};

// The same ratios appear as percentages in the description tables, such as 0.2 here and "20%" for
// 1080, so change both together.
const Factors IMAGE_FACTORS = {
    {"480", 0.04}, {"576", 0.05}, {"600", 0.07}, {"720", 0.1}, {"900", 0.15}, {"1080", 0.2},
    {"1440", 0.3}, {"2160", 0.6}, {"3000", 1.0}, {"4000", 1.0}, {"as original", 1.0}, {"skip", 0.0},
};
const Factors VIDEO_FACTORS = {
    {"480", 0.08}, {"576", 0.1}, {"600", 0.15}, {"720", 0.2}, {"900", 0.3}, {"1080", 0.5},
    {"1440", 0.7}, {"2160", 1.0}, {"as original", 1.0}, {"skip", 0.0},
};

// The tables' std::less<> ordering lets find take a string_view without building a string first.
std::string lookup(const Table& t, std::string_view key) {
    auto it = t.find(key);
    return it == t.end() ? std::string() : it->second;
}

}  // namespace

// Without " (" find gives npos and substr keeps the whole text, so "as original" comes back
// unchanged. Do not pass formats through it: "Mixed (+mp4)" and "Mixed (+mov)" would both become
// "Mixed".
std::string size_key(std::string_view menu_text) {
    auto pos = menu_text.find(" (");
    return std::string(menu_text.substr(0, pos));
}

std::string size_description(MediaKind kind, std::string_view key) {
    return lookup(kind == MediaKind::Image ? IMAGE_INFO : VIDEO_INFO, key);
}

std::string format_description(std::string_view format) { return lookup(FORMAT_INFO, format); }

// An unknown key counts at full size, whereas "skip" has its own 0.0 row and adds nothing to the
// estimate.
double size_factor(MediaKind kind, std::string_view key) {
    const Factors& f = kind == MediaKind::Image ? IMAGE_FACTORS : VIDEO_FACTORS;
    auto it = f.find(key);
    return it == f.end() ? 1.0 : it->second;
}

// Only an exact menu text matches: ".mp4" does, "mp4" does not.
bool is_video_format(std::string_view format) {
    return std::find(VIDEO_FORMAT_VALUES.begin(), VIDEO_FORMAT_VALUES.end(), format) != VIDEO_FORMAT_VALUES.end();
}

SettingsView describe_settings(std::string_view img_size, std::string_view vid_size, std::string_view vid_fmt,
                               std::uint64_t total_img_bytes, std::uint64_t total_vid_bytes) {
    SettingsView v;
    const std::string img_key = size_key(img_size);
    const std::string vid_key = size_key(vid_size);
    v.img_desc = size_description(MediaKind::Image, img_key);
    v.vid_desc = size_description(MediaKind::Video, vid_key);
    // With videos skipped the format has no effect, so its menu is disabled and fmt_desc stays
    // empty.
    if (vid_key == "skip") {
        v.format_menu_enabled = false;
    } else {
        v.format_menu_enabled = true;
        v.fmt_desc = format_description(vid_fmt);
    }
    // Converting before the addition keeps the sum of two large 64-bit totals from wrapping round.
    const double img = static_cast<double>(total_img_bytes);
    const double vid = static_cast<double>(total_vid_bytes);
    v.input_total = img + vid;
    // For example, 1000 MB of images at "1080 (Recommended)" and 5000 MB of videos at "720
    // (Recommended)" give 1000 * 0.2 + 5000 * 0.2 = 1200 MB.
    v.estimate = img * size_factor(MediaKind::Image, img_key) + vid * size_factor(MediaKind::Video, vid_key);
    v.estimation_text = "Input Media Size: " + format_size(v.input_total) +
                        " \u279C Estimated size in ZelvoFolder: " + format_size(v.estimate) +
                        "\n(assuming all original images are 3000px and all original videos are 1080p/20Mbps)";
    return v;
}

}  // namespace zelvo::ui
