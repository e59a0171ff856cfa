// The user's local application-data folder: %LOCALAPPDATA% on Windows; elsewhere $XDG_STATE_HOME,
// else ~/.local/state.
#pragma once

#include <optional>
#include <string>

namespace zelvo::platform {

// None when neither the variable nor a home folder can be found.
std::optional<std::string> local_app_data_dir();

}  // namespace zelvo::platform
