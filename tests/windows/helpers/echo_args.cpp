// Writes back its arguments exactly as it received them, as the C runtime split its command line
// and as CommandLineToArgvW splits it (tools use either). Each list is its count, then each
// argument in UTF-8, each of them followed by a NUL byte; the command line itself comes last.
#include "helper_io.h"

#include <shellapi.h>

int wmain(int argc, wchar_t** argv) {
    std::string out = std::to_string(argc - 1);
    out += '\0';
    for (int i = 1; i < argc; ++i) {
        out += utf8(argv[i]);
        out += '\0';
    }
    int n = 0;
    wchar_t** sys = CommandLineToArgvW(GetCommandLineW(), &n);
    out += std::to_string(sys && n > 0 ? n - 1 : 0);
    out += '\0';
    for (int i = 1; sys && i < n; ++i) {
        out += utf8(sys[i]);
        out += '\0';
    }
    if (sys) LocalFree(sys);
    out += utf8(GetCommandLineW());
    return write_all(STD_OUTPUT_HANDLE, out) ? 0 : 1;
}
