/*
 * Works out where the program and its bundled tools lie, and holds the fixed tables of extensions,
 * bit rates and colours. Each path is computed on first use from the one before it (install
 * folder, tools folder, program) and kept for the life of the process. The extension sets live in
 * immutable snapshots behind one atomic pointer: widening swaps in a new snapshot instead of
 * editing the old, so a reader that holds one needs no lock.
 */
#include "base/constants.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/helpers.h"
#include "platform/platform.h"

namespace zelvo {

namespace {
#ifdef _WIN32
constexpr std::string_view EXE_SUFFIX = ".exe";
#else
constexpr std::string_view EXE_SUFFIX = "";
#endif
}  // namespace

// The first non-empty value decides alone: a launcher given as "app" yields an empty folder even
// when the executable is "/opt/z/app", which by itself would give "/opt/z".
std::string base_dir_from(const std::optional<std::string>& launcher, const std::optional<std::string>& executable) {
    // Only a full path says where the program lies; anything else would make the tools be looked
    // up relative to whatever folder the program was started from.
    for (const auto& program : {launcher, executable})
        if (program && !program->empty()) return platform::is_absolute_path(*program) ? folder_part(*program) : "";
    return "";
}

std::string get_base_dir() {
    std::optional<std::string> launcher;
    if (const char* v = std::getenv(LAUNCHER_ENV); v && *v) launcher = v;
    return base_dir_from(launcher, platform::executable_path());
}

const std::string& BASE_DIR() {
    static const std::string v = get_base_dir();
    return v;
}
const std::string& TOOLS_DIR() {
    static const std::string v = BASE_DIR().empty() ? std::string() : join_path(BASE_DIR(), "Tools");
    return v;
}

namespace {
// A program in its folder under the tools folder; empty, so that nothing is found there, when
// the install folder is unknown.
std::string tool_path(std::string_view folder, std::string_view program) {
    // join_path adds no separator after an empty part, so without this test the result would be a
    // relative path beginning with the tool's folder.
    if (TOOLS_DIR().empty()) return "";
    return join_path(join_path(TOOLS_DIR(), folder), std::string(program) + std::string(EXE_SUFFIX));
}
}  // namespace

const std::string& EXIFTOOL_PATH() {
    static const std::string v = tool_path("Exiftool", "exiftool");
    return v;
}
const std::string& FFMPEG_PATH() {
    static const std::string v = tool_path("FFmpeg", "ffmpeg");
    return v;
}
const std::string& FFPROBE_PATH() {
    static const std::string v = tool_path("FFmpeg", "ffprobe");
    return v;
}

const ExtList FAST_IMAGE_EXTS = {".jpg", ".jpeg", ".png", ".bmp", ".webp", ".tiff", ".tif"};
const ExtList HEIC_EXTS = {".heic", ".heif"};
// Copies the two lists above, so it must stay below them: within a file, these globals are
// initialised from top to bottom.
const ExtList IMAGE_EXTS = [] {
    ExtList v = FAST_IMAGE_EXTS;
    v.insert(v.end(), HEIC_EXTS.begin(), HEIC_EXTS.end());
    return v;
}();
const ExtList ADVANCED_VIDEO_EXTS = {".flv", ".ogv", ".swf", ".rm", ".asf"};

namespace {
const ExtList BASE_VIDEO_EXTS = {".mp4", ".mov", ".avi", ".mkv", ".mpg", ".3gp", ".webm", ".wmv", ".m4v", ".vob", ".mpeg", ".ts"};
const ExtList BASE_UNSUPPORTED_META_EXTS = {".webm", ".mkv", ".avi", ".mpg", ".3gp", ".png", ".bmp", ".wmv", ".tiff", ".tif", ".vob", ".mpeg", ".ts"};

std::shared_ptr<const WidenableExts> make_exts(bool widened) {
    auto w = std::make_shared<WidenableExts>();
    w->VIDEO_EXTS = BASE_VIDEO_EXTS;
    w->UNSUPPORTED_META_EXTS = BASE_UNSUPPORTED_META_EXTS;
    if (widened) {
        w->VIDEO_EXTS.insert(w->VIDEO_EXTS.end(), ADVANCED_VIDEO_EXTS.begin(), ADVANCED_VIDEO_EXTS.end());
        w->UNSUPPORTED_META_EXTS.insert(w->UNSUPPORTED_META_EXTS.end(), ADVANCED_VIDEO_EXTS.begin(), ADVANCED_VIDEO_EXTS.end());
    }
    // Joined last, so that it takes in any widening of the video list: 9 image and 12 video types
    // make 21, or 26 once widened.
    w->VALID_EXTENSIONS = IMAGE_EXTS;
    w->VALID_EXTENSIONS.insert(w->VALID_EXTENSIONS.end(), w->VIDEO_EXTS.begin(), w->VIDEO_EXTS.end());
    return w;
}

std::atomic<std::shared_ptr<const WidenableExts>>& exts_slot() {
    static std::atomic<std::shared_ptr<const WidenableExts>> slot{make_exts(false)};
    return slot;
}
std::atomic<bool> widened{false};
}  // namespace

std::shared_ptr<const WidenableExts> current_exts() { return exts_slot().load(); }

void widen_extension_sets() {
    // exchange sets the flag and returns its old value in one step, so a single call builds the
    // wider snapshot until a reset.
    if (widened.exchange(true)) return;
    exts_slot().store(make_exts(true));
}

void reset_extension_sets_for_tests() {
    // Cleared too, or the next widen_extension_sets() would return without doing anything.
    widened = false;
    exts_slot().store(make_exts(false));
}

// Exact match: `ext` needs its dot and lower case, as file_extension() returns it; "jpg" or ".JPG"
// is not found.
bool has_ext(const ExtList& set, std::string_view ext) {
    return std::find(set.begin(), set.end(), ext) != set.end();
}

const std::vector<std::pair<std::string, std::string>> VIDEO_BITRATES = {
    {"480", "1250k"}, {"576", "1750k"}, {"600", "2400k"}, {"720", "3500k"},
    {"900", "5000k"}, {"1080", "7250k"}, {"1440", "10000k"}, {"2160", "20000k"},
};

// Keys must match in full: "1080" gives "7250k", while "1081" gives none rather than the nearest
// entry.
std::optional<std::string> video_bitrate_for(std::string_view key) {
    for (const auto& [k, v] : VIDEO_BITRATES)
        if (k == key) return v;
    return std::nullopt;
}

const std::map<std::string, Palette> WIN11_COLORS = {
    {"light", Palette{"#F3F3F3", "#FFFFFF", "#1A1A1A", "#0067C0", "#005A9E", "#E5E5E5"}},
};

const ButtonStyle BTN_SECONDARY = {"#F3F3F3", "black", 1, "#D0D0D0", "#E0E0E0"};

const std::vector<std::string> SYSTEM_EXCLUSIONS = {
    "system volume information", "$recycle.bin", "boot", "cert", "inetpub",
    "windows", "programdata", "documents and settings", "recovery",
};

}  // namespace zelvo
