// The input scan without a window: one walk over the input folders that counts the files, sums
// the photo and video sizes, finds the duplicate-name groups of each folder and collects the
// files that cannot be converted. It runs on the scan thread and never touches Tk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/constants.h"

namespace zelvo::ui {

// Photos ("img") or videos ("vid") of one folder whose names differ only in their extension and
// letter case: two or more full paths in listing order.
struct ConflictGroup {
    std::string category;
    std::vector<std::string> paths;
    bool operator==(const ConflictGroup&) const = default;
};
// Folder as the walk names it -> its groups (photos first, then videos), folders in walk order.
using ConflictMap = std::vector<std::pair<std::string, std::vector<ConflictGroup>>>;
// Input folder as chosen -> full paths of the unsupported files anywhere below it, in walk order.
using UnsupportedMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct ScanResult {
    ConflictMap conflict_map;
    UnsupportedMap unsupported_map;
    std::int64_t unsupported_count = 0;
    std::uint64_t img_size = 0;
    std::uint64_t vid_size = 0;
    std::int64_t files_found = 0;
    std::vector<std::string> unreadable_inputs;  // input folders that were gone or could not be read
    bool cancelled = false;
};

struct ScanHooks {
    // Asked before each input folder and each folder of the walk.
    std::function<bool()> cancelled;
    // The file count whenever a folder brings it exactly onto a multiple of 100 (0 included).
    std::function<void(std::int64_t files_found)> progress;
    // Mount points of pseudo file systems, which the walk does not enter.
    std::vector<std::string> pseudo_mounts;
};

// Walks `folders` in order. Valid extensions are taken once, when the scan starts.
ScanResult scan_inputs(const std::vector<std::string>& folders, const ScanHooks& hooks);

// What a file name is to the scan and to the run. `unsupported`: its extension (or its lack of
// one) is not one the program converts; thumbs.db and desktop.ini are never unsupported. `category`: "img", "vid" or
// empty for a file that is neither.
struct NameClass {
    bool unsupported = false;
    std::string category;
};
NameClass classify_name(std::string_view name, const ExtList& valid_exts, const ExtList& video_exts);

// The unsupported-file dialog's list: per folder that holds such files "Folder: <folder>" and a
// line "  - <name>" for each of its files (by name alone), then a blank line. The folders come
// input folder by input folder, each in the order its first file was found.
std::string unsupported_list_text(const UnsupportedMap& unsupported_map);

}  // namespace zelvo::ui
