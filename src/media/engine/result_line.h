// The one log line that tells what a run did with one file.
#pragma once

#include <optional>
#include <string>

#include "media/engine/task_types.h"

namespace zelvo {

// The line for one result, or an empty text for a status that has no line. `folder` is accepted
// for the caller's convenience and never shown.
std::string format_file_status(const std::string& folder, const std::string& filename, TaskStatus status_code,
                               const std::optional<std::string>& new_ext = std::nullopt, bool is_fallback = false,
                               std::optional<MetaStatus> meta_status = std::nullopt,
                               const std::optional<std::string>& date_str = std::nullopt,
                               const std::optional<std::string>& injection_method = std::nullopt,
                               const std::optional<std::string>& encoder_used = std::nullopt);

// Writes that line at info level through the program logger; writes nothing for an empty line.
void log_file_status(const std::string& folder, const std::string& filename, TaskStatus status_code,
                     const std::optional<std::string>& new_ext = std::nullopt, bool is_fallback = false,
                     std::optional<MetaStatus> meta_status = std::nullopt,
                     const std::optional<std::string>& date_str = std::nullopt,
                     const std::optional<std::string>& injection_method = std::nullopt,
                     const std::optional<std::string>& encoder_used = std::nullopt);

}  // namespace zelvo
