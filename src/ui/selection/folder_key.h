// How the selection pages compare folders: as plain text, without looking at the disk. A
// folder's key is its absolute, normalised path in lower case with one separator at its end, so
// that a prefix test tells whether one folder lies inside another ("/a/photos2/" does not begin
// with "/a/photos/").
#pragma once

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

}  // namespace zelvo::ui
