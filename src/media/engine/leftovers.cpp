#include "media/engine/leftovers.h"

#include <filesystem>
#include <string_view>

#include "media/engine/output_file.h"
#include "media/engine/zelvo_folder.h"
#include "media/metadata/date_injection.h"

namespace zelvo {

namespace fs = std::filesystem;

bool is_exiftool_leftover(const std::string& path) {
    const std::string_view suffix = EXIFTOOL_TEMP_SUFFIX;
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string written = path.substr(0, path.size() - suffix.size());
    // Only the name ExifTool gives its temporary when it writes a date into a file of ours; a
    // user's file that merely ends alike, or lies beside nothing a date is written into, stays.
    std::error_code ec;
    std::string ext = fs::path(written).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return can_write_capture_date(ext) && fs::is_regular_file(fs::path(written), ec);
}

bool is_killed_run_leftover(const std::string& path) {
    return is_our_temporary_name(fs::path(path).filename().string()) || is_exiftool_leftover(path);
}

int remove_our_temporaries(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code eec;
        if (it->is_directory(eec)) {
            // Another run's ZelvoFolder: what looks left over there is that run's work in progress.
            if (!it->is_symlink(eec) && held_by_a_run(it->path().string())) it.disable_recursion_pending();
            continue;
        }
        if (!is_killed_run_leftover(it->path().string())) continue;
        if (fs::remove(it->path(), eec)) ++removed;
    }
    return removed;
}

}  // namespace zelvo
