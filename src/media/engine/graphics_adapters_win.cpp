#include "media/engine/graphics_adapters.h"

#include "platform/process.h"

namespace zelvo {

AdapterQuery query_graphics_adapters() {
    auto r = platform::run_process("powershell",
                                   {"-NoProfile", "-Command", "(Get-CimInstance Win32_VideoController).Name"});
    if (!r.started) return {false, "", r.error};
    return {true, platform::decode_text(r.out), ""};
}

std::vector<std::string> display_adapter_names(const std::string&) { return {}; }

}  // namespace zelvo
