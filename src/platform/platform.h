// What the program needs of the operating system, behind one header. platform_posix.cpp is the
// implementation built here; platform_win.cpp is the Windows one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// Full path of the running executable, if the system can tell.
std::optional<std::string> executable_path();

// Looks a bare program name up on the executable search path and returns its absolute path.
// The current folder is never searched, also not through an empty or relative entry of the path.
// A name holding a separator is returned as it is when it names an executable file.
std::optional<std::string> find_executable(std::string_view name);

}  // namespace zelvo::platform
