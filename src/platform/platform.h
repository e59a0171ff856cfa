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

namespace zelvo::platform {

// The system's temporary folder ($TMPDIR, else /tmp).
std::string system_temp_dir();

// A per-user folder with owner-only rights inside the system's temporary folder, for argument
// files and the icon file. An existing entry of that name is used only when it is a real folder
// (not a link) owned by this user with no rights for others; otherwise a fresh private folder is
// made. None when no such folder can be had.
std::optional<std::string> private_temp_dir();

// Creates `path` exclusively (never through an existing file or link) with owner-only rights and
// writes `data` to it. False when the file exists or cannot be written; a half-written file is removed.
bool write_new_private_file(const std::string& path, std::string_view data);

}  // namespace zelvo::platform
