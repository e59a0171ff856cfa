/*
 * Builds the start-up structure and creation flag that keep a child's window hidden.
 */
#include "platform/hidden_window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zelvo::platform {

StartupInfo get_startupinfo() {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // Without this flag Windows ignores wShowWindow.
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    return si;
}

CreationFlags get_creation_flags() { return CREATE_NO_WINDOW; }

}  // namespace zelvo::platform
