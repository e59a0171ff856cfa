// How the selection pages compare folders: as plain text, and by where they really are. A
// folder's key is its absolute, normalised path in lower case with one separator at its end, so
// that a prefix test tells whether one folder lies inside another ("/a/photos2/" does not begin
// with "/a/photos/"). A link or a bind mount shows a folder at a second place that no text test
// sees: the disk tells those apart by the folder's links resolved and by its device and inode.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::ui {

// The text's simple Unicode case folding, as case-insensitive file systems compare names.
std::string fold_case(std::string_view utf8);

// The path made absolute (against the current folder) and normalised: no "." or ".." components,
// no repeated separators, no separator at the end except on a root ("/", "D:\").
std::string absolute_form(std::string_view path);

// fold_case(absolute_form(path)) with one separator appended unless it already ends in one.
std::string folder_key(std::string_view path);

// True when the folder of `key` lies inside the folder of `outer_key` or is that folder.
bool key_inside(std::string_view key, std::string_view outer_key);

// The last component of the absolute form, lower-cased; empty for a root. Two input folders
// with the same one would be written to the same output sub-folder.
std::string folded_last_name(std::string_view path);

// The path with its links resolved as far as it exists; none when it cannot be worked out.
using Canonicalizer = std::function<std::optional<std::string>(const std::string&)>;
Canonicalizer filesystem_canonicalizer();

// What the disk says about folders. `same`: true when two existing paths are one folder (device
// and inode), as a folder and a bind mount of it are. Either may be empty: not asked then.
struct FolderLookup {
    FolderLookup(Canonicalizer c = {}, std::function<bool(const std::string&, const std::string&)> s = {})
        : canonical(std::move(c)), same(std::move(s)) {}
    Canonicalizer canonical;
    std::function<bool(const std::string&, const std::string&)> same;
};
// Links resolved by the file system, folders told apart by their device and inode.
FolderLookup disk_lookup();

// The absolute form of `path` with its links resolved (the absolute form when that fails).
std::string real_form(std::string_view path, const FolderLookup& look);

// True when `real_target` is the folder `real_from` (unless `strict`) or one of the folders
// above it, told by device and inode. Both are real forms; a part of `real_from` that does not
// exist is no folder. False when `look` has no `same`.
bool reaches_folder(const std::string& real_from, const std::string& real_target, const FolderLookup& look,
                    bool strict);

// True when the folder `path` lies inside the folder `outer` or is it: by their keys, or because
// `outer` (device and inode) is the folder or one above it once links are resolved, whatever
// links or bind mounts lead there.
bool folder_within(std::string_view path, std::string_view outer, const FolderLookup& look);

}  // namespace zelvo::ui
