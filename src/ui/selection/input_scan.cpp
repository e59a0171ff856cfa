/*
 * Walks the input folders and gathers file counts, image and video sizes, unsupported files and
 * clashing names; a second function turns the unsupported ones into text. In each directory the
 * walk hands over, names are classified, files ruled out by InputLinkRule are dropped, and the
 * rest feed the running totals and that directory's own name groups. Cancelling returns the
 * partial result with its cancelled flag set.
 */
#include "ui/selection/input_scan.h"

#include <filesystem>
#include <unordered_map>

#include "base/helpers.h"
#include "base/input_links.h"
#include "media/engine/input_walk.h"
#include "media/engine/output_layout.h"
#include "ui/selection/folder_key.h"

namespace zelvo::ui {

namespace {

// Base name (lower-cased) -> full paths, in the order the names first appear.
class NameGroups {
public:
    // The index holds positions rather than pointers, as growing groups_ may move its elements.
    void add(const std::string& key, std::string path) {
        auto [it, inserted] = index_.try_emplace(key, groups_.size());
        if (inserted) groups_.emplace_back();
        groups_[it->second].push_back(std::move(path));
    }
    // Moves the paths out, so call it once, after the last add.
    void collect(const char* category, std::vector<ConflictGroup>& out) {
        for (auto& paths : groups_)
            if (paths.size() > 1) out.push_back({category, std::move(paths)});
    }

private:
    std::unordered_map<std::string, size_t> index_;
    std::vector<std::vector<std::string>> groups_;
};

}  // namespace

NameClass classify_name(std::string_view name, const ExtList& valid_exts, const ExtList& video_exts) {
    NameClass c;
    const std::string ext = file_extension(name);
    if (!has_ext(valid_exts, ext)) {
        const std::string folded = fold_case(name);
        c.unsupported = folded != "thumbs.db" && folded != "desktop.ini";
    }
    // Independent of the check above: an extension in IMAGE_EXTS but not in valid_exts gets both a
    // category and the unsupported mark.
    if (has_ext(IMAGE_EXTS, ext)) c.category = "img";
    else if (has_ext(video_exts, ext)) c.category = "vid";
    return c;
}

ScanResult scan_inputs(const std::vector<std::string>& folders, const ScanHooks& hooks) {
    ScanResult r;
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    const auto exts = current_exts();
    const ExtList valid_exts = exts->VALID_EXTENSIONS;
    const InputLinkRule links(folders);

    for (const std::string& top : folders) {
        if (cancelled()) {
            r.cancelled = true;
            break;
        }
        // Set at this input's first unsupported file, so an input without any gets no entry. The
        // map grows at most once per input, so the pointer holds until the walk of this input
        // ends.
        std::vector<std::string>* unsupported = nullptr;
        bool listed = walk_input_folder(
            top,
            [&](const std::string& dir, const std::vector<std::string>& files) {
                if (cancelled()) {
                    r.cancelled = true;
                    return false;
                }
                // Counts every file handed over, also those the link rule skips below.
                r.files_found += static_cast<std::int64_t>(files.size());
                if (r.files_found % 100 == 0 && hooks.progress) hooks.progress(r.files_found);

                const auto now_exts = current_exts();
                // New for each directory, so equal names in different directories do not clash,
                // nor do an image and a video of one name. Two images "Trip" and "trip" with
                // different extensions do.
                NameGroups images, videos;
                for (const std::string& name : files) {
                    const NameClass c = classify_name(name, valid_exts, now_exts->VIDEO_EXTS);
                    const std::string path = full_input_path(dir, name);
                    // The run passes it over: it is neither a photo, a video nor a file to copy.
                    if (links.leads_outside(path)) continue;
                    if (c.unsupported) {
                        if (!unsupported) {
                            r.unsupported_map.emplace_back(top, std::vector<std::string>{});
                            unsupported = &r.unsupported_map.back().second;
                        }
                        unsupported->push_back(path);
                        ++r.unsupported_count;
                    }
                    if (c.category.empty()) continue;
                    // A file whose size cannot be read adds nothing to the totals but still takes
                    // part in the name conflicts.
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
                    if (!ec) (c.category == "img" ? r.img_size : r.vid_size) += size;
                    (c.category == "img" ? images : videos).add(fold_case(split_name(name).name), path);
                }
                std::vector<ConflictGroup> groups;
                images.collect("img", groups);
                videos.collect("vid", groups);
                if (!groups.empty()) r.conflict_map.emplace_back(dir, std::move(groups));
                return true;
            },
            hooks.pseudo_mounts);
        // A walk stopped by the user is not reported as an unreadable input.
        if (!listed && !r.cancelled) r.unreadable_inputs.push_back(top);
        if (r.cancelled) break;
    }
    return r;
}

namespace {

// The folder a file lies in, as written in its path; a root keeps its separator ("/", "C:\\").
std::string own_folder(const std::string& path) {
    std::string folder = path.substr(0, path.size() - last_component(path).size());
    // "/a/b.txt" is cut to "/a/" and then to "/a". A lone "/" and a separator after a colon, as in
    // "C:\", stay, since a root needs its separator.
    if (folder.size() > 1 && folder[folder.size() - 2] != ':') folder.pop_back();
    return folder;
}

}  // namespace

// Each folder gives a heading, its file names and a blank line, in the order its first file
// appears. Grouping starts afresh for each input.
std::string unsupported_list_text(const UnsupportedMap& unsupported_map) {
    std::string text;
    for (const auto& [input, paths] : unsupported_map) {
        std::vector<std::pair<std::string, std::vector<std::string>>> folders;
        std::unordered_map<std::string, size_t> index;
        for (const auto& p : paths) {
            auto [it, inserted] = index.try_emplace(own_folder(p), folders.size());
            if (inserted) folders.push_back({it->first, {}});
            folders[it->second].second.push_back(last_component(p));
        }
        for (const auto& [folder, names] : folders) {
            text += "Folder: " + escape_controls(folder) + "\n";
            for (const auto& name : names) text += "  - " + escape_controls(name) + "\n";
            text += "\n";
        }
    }
    return text;
}

}  // namespace zelvo::ui
