// Writes the kind of each of its three standard handles ("in=char out=pipe err=pipe") on its output.
#include "helper_io.h"

static const char* kind(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_CHAR: return "char";
        case FILE_TYPE_PIPE: return "pipe";
        case FILE_TYPE_DISK: return "disk";
        default: return "unknown";
    }
}

int wmain() {
    std::string line = std::string("in=") + kind(STD_INPUT_HANDLE) + " out=" + kind(STD_OUTPUT_HANDLE) +
                       " err=" + kind(STD_ERROR_HANDLE) + "\n";
    write_all(STD_ERROR_HANDLE, "err\n");
    return write_all(STD_OUTPUT_HANDLE, line) ? 0 : 1;
}
