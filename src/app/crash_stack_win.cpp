// The stack of the calling thread for the crash report: return addresses, as the system gives them.
#include <windows.h>

#include <cstdio>

#include "app/crash_handler.h"

namespace zelvo {

std::vector<std::string> current_stack() {
    void* addrs[62];
    USHORT n = CaptureStackBackTrace(2, 62, addrs, nullptr);
    std::vector<std::string> frames;
    for (USHORT i = n; i-- > 0;) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", addrs[i]);
        frames.emplace_back(buf);
    }
    return frames;
}

}  // namespace zelvo
