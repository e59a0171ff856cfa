// The bytes of an ExifTool argument file: UTF-8 without a byte-order mark, one argument per line,
// CR LF between lines and no line end after the last one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// One argument as a line of the file. ExifTool would split a line at a line feed, drop a trailing
// carriage return, strip leading white space and skip a line that is empty or begins with "#";
// such an argument is written in ExifTool's C-string form ("#[CSTR]" followed by the argument with
// "\\", "\n" and "\r" escaped) so that it stays exactly one argument. None when the argument
// cannot be carried at all: ExifTool reads "$" and "@" in a C-string line with a backslash added.
std::optional<std::string> arg_file_line(std::string_view arg);

// The whole file for `args` in order; none when one of them cannot be carried.
std::optional<std::string> build_arg_file(const std::vector<std::string>& args);

}  // namespace zelvo
