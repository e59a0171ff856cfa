/*
 * Tells from two environment variables whether a display is demanded: either one counts unless it
 * is unset, empty, "0" or "false".
 */
#include "support/display_required.h"

#include <cstdlib>
#include <string_view>

namespace zelvo::test {

bool display_required() {
    for (const char* name : {"CI", "ZELVO_REQUIRE_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v && std::string_view(v) != "0" && std::string_view(v) != "false") return true;
    }
    return false;
}

}  // namespace zelvo::test
