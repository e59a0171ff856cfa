// The one log line that tells what a run did with one file.
#pragma once

#include <optional>
#include <string>

#include "media/engine/task_types.h"

namespace zelvo {

// The line for one result, or an empty text for a status that has no line. `folder` is accepted
// for the caller's convenience and never shown. `tags_lost`: the metadata step failed before the
// date handling gave `meta_status` its present word; the line says both.
std::string format_file_status(const std::string& folder, const std::string& filename, TaskStatus status_code,
                               const std::optional<std::string>& new_ext = std::nullopt, bool is_fallback = false,
                               std::optional<MetaStatus> meta_status = std::nullopt,
                               const std::optional<std::string>& date_str = std::nullopt,
                               const std::optional<std::string>& injection_method = std::nullopt,
                               const std::optional<std::string>& encoder_used = std::nullopt,
                               bool tags_lost = false);

// Writes that line at info level through the program logger; writes nothing for an empty line.
void log_file_status(const std::string& folder, const std::string& filename, TaskStatus status_code,
                     const std::optional<std::string>& new_ext = std::nullopt, bool is_fallback = false,
                     std::optional<MetaStatus> meta_status = std::nullopt,
                     const std::optional<std::string>& date_str = std::nullopt,
                     const std::optional<std::string>& injection_method = std::nullopt,
                     const std::optional<std::string>& encoder_used = std::nullopt, bool tags_lost = false);

}  // namespace zelvo
