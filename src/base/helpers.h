// Small shared helpers: path parts, the hidden-window settings every child process gets, the image
// writer's format name for an extension, and the text helpers for sizes and long paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hidden_window.h"

namespace zelvo {

// Joins two path parts with the platform's separator, adding none after a part that already
// ends in a separator.
std::string join_path(std::string_view a, std::string_view b);
// The full path of a file as the input scan records it and the per-file task compares it: the
// folder as the walk of an input folder yields it, joined with the file name as the folder lists
// it. A root folder ("/", "D:\\") gains no second separator. The two must agree byte for byte, or
// a file left out in the duplicate-name dialog would still be processed.
std::string full_input_path(std::string_view folder, std::string_view filename);
// Everything before the last separator; a root stays whole ("/" for "/app").
std::string folder_part(std::string_view path);
// Everything after the last separator: the file's own name.
std::string_view file_name_part(std::string_view path);

// The extension of a file name: from its last dot, lower-cased; none when the name has no dot or
// its only dots stand at its start.
std::string file_extension(std::string_view filename);

// The hidden-window settings belong to the platform layer; the helpers' users keep their names.
using platform::CreationFlags;
using platform::StartupInfo;
using platform::get_creation_flags;
using platform::get_startupinfo;
#ifndef _WIN32
using platform::CREATE_NO_WINDOW;
using platform::STARTF_USESHOWWINDOW;
using platform::SW_HIDE;
#endif

// The image writer's format name for an extension given with or without leading dots, in any
// case ("..JPG" -> "jpeg"); none for an extension it does not write.
std::optional<std::string> get_image_format_name(std::string_view ext);

// True when the UTF-8 text holds a character above code 127.
bool is_non_ascii(std::string_view t);

// A byte count as a short text with two decimals and a unit: "1.50 KB", "-1.00 B", "0.00 B" for none.
std::string format_size(std::optional<double> bytes_size);

// Byte offsets at which each code point of the UTF-8 text starts; a stray byte counts as one character.
std::vector<size_t> code_point_starts(std::string_view s);

// A text from outside the program (a file name, a tool's message) as it is shown to the user: what
// would break its line, reorder it or show nothing escaped, by the characters' Unicode
// properties, so that it stays on its own line, can never pass for one of the program's own lines,
// and two different texts never show as one. Escaped are the controls, the format characters, the
// line and paragraph separators, the default-ignorable characters (among them the variation
// selectors, the Hangul fillers and the tag characters) and the noncharacters; kept are an emoji
// selector U+FE0F where it turns the character before it into an emoji, and a zero-width joiner
// that joins two pictographs into one emoji. Line feed, carriage return and tab become \n, \r and
// \t, the other C0 controls and DEL \xHH, the other characters up to U+FFFF \uHHHH and those above
// \UHHHHHHHH (eight digits), each byte that is not part of well-formed UTF-8 \xHH, and the
// backslash itself \\. Never for paths used to open files: only for what is shown.
std::string escape_controls(std::string_view text);

// A path longer than `l` characters (code points) becomes its first l/2 characters, "...", and
// its last characters, the tail taking the odd one.
std::string truncate_path(std::string_view p, std::size_t l = 50);

}  // namespace zelvo
