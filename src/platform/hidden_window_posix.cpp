#include "platform/hidden_window.h"

namespace zelvo::platform {

StartupInfo get_startupinfo() {
    StartupInfo si;
    si.cb = sizeof(StartupInfo);
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    return si;
}

CreationFlags get_creation_flags() { return CREATE_NO_WINDOW; }

}  // namespace zelvo::platform
