// Where a file of an input folder lands in the output tree, and under which name: pure path rules
// shared by the media task and the non-media task.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// A path with repeated separators and "." components dropped and each ".." cancelling the
// component before it ("a//b/./c/../d" -> "a/b/d"); "." for an empty result. On Windows forward
// slashes become backslashes.
std::string normalize_path(std::string_view path);

// The last component of a folder path as written; empty when it ends in a separator.
std::string last_component(std::string_view path);

// The path of `root` relative to `top_folder` ("." when they are the same folder).
std::string relative_folder(std::string_view root, std::string_view top_folder);

// out_folder / last component of top_folder / (root relative to top_folder), normalised. A
// top folder that ends in a separator (a drive's root) adds no component of its own.
std::string output_sub_folder(std::string_view out_folder, std::string_view top_folder, std::string_view root);

// A file name split before its last dot: the stem as written and the extension with its dot as
// written (empty when the name has no dot other than leading ones).
struct NameParts {
    std::string name;
    std::string ext;
};
NameParts split_name(std::string_view filename);

// The output extension of a media file with the lower-case extension `ext`: ".jpg" for a photo;
// for a video by the video format setting.
std::string output_extension(bool is_img, std::string_view ext, std::string_view vid_f);

// Where the input itself is copied when its conversion fails: the output path when the input
// already has the output's extension, else the stem with the input's extension beside it.
std::string fallback_path_for(std::string_view output_path, std::string_view name, std::string_view ext,
                              std::string_view final_ext);

}  // namespace zelvo
