// The hidden-window settings every child process gets: no console window flashes up for a tool.
#pragma once

#ifdef _WIN32
// Complete in <windows.h>. This header does not include it, so the system's macros (min, max,
// TRANSPARENT, ...) stay out of every file that only wants a path helper.
struct _STARTUPINFOW;
#endif

namespace zelvo::platform {

#ifdef _WIN32
using StartupInfo = ::_STARTUPINFOW;
using CreationFlags = unsigned long;  // DWORD
#else
// Elsewhere there are no console windows to hide; this stand-in has the members the Windows
// structure uses for that, so code that starts tools reads the same on every system.
struct StartupInfo {
    unsigned long cb = 0;
    unsigned long dwFlags = 0;
    unsigned short wShowWindow = 0;
};
using CreationFlags = unsigned long;
inline constexpr unsigned long STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr unsigned short SW_HIDE = 0;
inline constexpr CreationFlags CREATE_NO_WINDOW = 0x08000000;
#endif

// A fresh start-up structure with every member at its default, except that the window is hidden.
StartupInfo get_startupinfo();
// CREATE_NO_WINDOW alone.
CreationFlags get_creation_flags();

}  // namespace zelvo::platform
