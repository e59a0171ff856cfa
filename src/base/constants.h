// Program-wide values: version, install folder and tool paths, extension sets, capture-date tags,
// the bit-rate table, colours and button style, folders the tree hides.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

inline constexpr std::string_view APP_VERSION = "v1.0.0";

// Environment variable in which a single-file launcher passes the full path of its executable.
inline constexpr const char* LAUNCHER_ENV = "ZELVORANT_LAUNCHER_EXE";

// The maker's home page: where a link whose server does not answer sends the user instead.
inline constexpr const char* MAKER_WEBSITE_URL = "https://www.zelvorant.com/";

// The feedback form offered when a run has ended.
inline constexpr const char* FEEDBACK_URL = "https://www.zelvorant.com/feedback";

// The install folder: the folder of the launcher's executable when LAUNCHER_ENV names one, else
// that of the running executable. Always absolute: when the program given is not a full path, or
// none can be had, it is empty, and so are the tools folder and the tool paths (no tool is found).
// Computed once, on first use.
std::string get_base_dir();
// The rule itself, for a launcher value (none when unset or empty) and the executable's path.
std::string base_dir_from(const std::optional<std::string>& launcher, const std::optional<std::string>& executable);
const std::string& BASE_DIR();
const std::string& TOOLS_DIR();
const std::string& EXIFTOOL_PATH();
const std::string& FFMPEG_PATH();
const std::string& FFPROBE_PATH();

using ExtList = std::vector<std::string>;

extern const ExtList FAST_IMAGE_EXTS;
extern const ExtList HEIC_EXTS;
extern const ExtList IMAGE_EXTS;
extern const ExtList ADVANCED_VIDEO_EXTS;  // the five types added when FFmpeg has the advanced encoders

// The three sets that the welcome step may widen once. Readers take a snapshot and keep it for
// as long as one decision needs it; a snapshot never changes under them.
struct WidenableExts {
    ExtList VIDEO_EXTS;
    ExtList UNSUPPORTED_META_EXTS;
    ExtList VALID_EXTENSIONS;
};
std::shared_ptr<const WidenableExts> current_exts();
// Replaces the three sets by their widened forms (GUI thread, at most once; later calls do nothing).
void widen_extension_sets();
// Back to the sets a start begins with; for tests only.
void reset_extension_sets_for_tests();

bool has_ext(const ExtList& set, std::string_view ext);

inline constexpr unsigned EXIF_DATE_TAGS[] = {36867, 36868, 306};

// Keys are texts; the values go to FFmpeg as they are.
extern const std::vector<std::pair<std::string, std::string>> VIDEO_BITRATES;
std::optional<std::string> video_bitrate_for(std::string_view key);

struct Palette {
    std::string bg, surface, text, accent, accent_hover, border;
};
// Appearance mode -> palette; one mode, "light".
extern const std::map<std::string, Palette> WIN11_COLORS;

struct ButtonStyle {
    std::string fg_color;
    std::string text_color;
    int border_width;
    std::string border_color;
    std::string hover_color;
};
extern const ButtonStyle BTN_SECONDARY;

extern const std::vector<std::string> SYSTEM_EXCLUSIONS;

}  // namespace zelvo
