/*
 * Supplies the Windows start-up settings that keep a child process's window hidden.
 */
#include "base/helpers.h"

namespace zelvo {

StartupInfo get_startupinfo() {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // Windows ignores wShowWindow unless this flag is set.
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    return si;
}

CreationFlags get_creation_flags() { return CREATE_NO_WINDOW; }

}  // namespace zelvo
