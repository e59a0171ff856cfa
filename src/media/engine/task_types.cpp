/*
 * Translates metadata outcomes to words and back by scanning one table, so the two directions
 * agree as long as each status and each word has a single row.
 */
#include "media/engine/task_types.h"

#include <array>
#include <utility>

namespace zelvo {

namespace {
constexpr std::array<std::pair<MetaStatus, std::string_view>, 8> WORDS = {{
    {MetaStatus::Success, "success"},
    {MetaStatus::Failed, "failed"},
    {MetaStatus::Unsupported, "unsupported"},
    {MetaStatus::Injected, "injected"},
    {MetaStatus::InjectFailed, "inject_failed"},
    {MetaStatus::Ignored, "ignored"},
    {MetaStatus::Skipped, "skipped"},
    {MetaStatus::RawCopy, "raw_copy"},
}};
}  // namespace

std::string_view meta_status_word(MetaStatus status) {
    for (const auto& [s, w] : WORDS)
        if (s == status) return w;
    // A status without a row, such as a newly added enumerator, gives an empty view.
    return {};
}

std::optional<MetaStatus> meta_status_from_word(std::string_view word) {
    for (const auto& [s, w] : WORDS)
        if (w == word) return s;
    // Matching is exact: "Injected" gives none.
    return std::nullopt;
}

}  // namespace zelvo
