#include "media/engine/graphics_adapters.h"

#include <chrono>

#include "platform/process.h"

namespace zelvo {

AdapterQuery query_graphics_adapters() {
    // Asked on the GUI thread: a PowerShell that never answers must not freeze the window for good.
    auto r = platform::run_process("powershell",
                                   {"-NoProfile", "-Command", "(Get-CimInstance Win32_VideoController).Name"},
                                   {.timeout = std::chrono::seconds(30)});
    if (!r.started) return {false, "", r.error};
    if (r.timed_out) return {false, "", "PowerShell did not answer within 30 seconds"};
    return {true, platform::decode_text(r.out), ""};
}

std::vector<std::string> display_adapter_names(const std::string&) { return {}; }

}  // namespace zelvo
