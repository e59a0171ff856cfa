// The choices of the settings page as data: the menu values, what each choice means to the user,
// the expected output-to-input size ratio per target size, and the estimate line built from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::ui {

extern const std::vector<std::string> IMAGE_SIZE_VALUES;
extern const std::vector<std::string> VIDEO_SIZE_VALUES;
extern const std::vector<std::string> VIDEO_FORMAT_VALUES;

inline constexpr std::string_view DEFAULT_IMAGE_SIZE = "1080 (Recommended)";
inline constexpr std::string_view DEFAULT_VIDEO_SIZE = "720 (Recommended)";
inline constexpr std::string_view DEFAULT_VIDEO_FORMAT = "Mixed (+mp4)";

enum class MediaKind { Image, Video };

// The size key of a menu text: everything before the first " (" ("720 (Storage Saver)" -> "720").
std::string size_key(std::string_view menu_text);

// The description under a size menu; empty for a key without one.
std::string size_description(MediaKind kind, std::string_view key);
// The description under the video format menu; empty for an unknown value.
std::string format_description(std::string_view format);
// Expected output size / input size for a size key; 1.0 for a key without a row.
double size_factor(MediaKind kind, std::string_view key);

bool is_video_format(std::string_view format);

// What the settings page shows for one set of choices and scan totals.
struct SettingsView {
    std::string img_desc;
    std::string vid_desc;
    bool format_menu_enabled = true;
    std::string fmt_desc;
    double input_total = 0;
    double estimate = 0;
    std::string estimation_text;
};

SettingsView describe_settings(std::string_view img_size, std::string_view vid_size, std::string_view vid_fmt,
                               std::uint64_t total_img_bytes, std::uint64_t total_vid_bytes);

}  // namespace zelvo::ui
